// Writes the starting corpus of every fuzz target into <dir>/<target>/, so
// that no binary of unknown origin is kept in the tree: each seed is built
// here from the wire and file layouts.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Low byte first, whatever the byte order of the machine.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}
// Zero-pads to the width and cuts what is longer. A text of exactly the width gets no terminator,
// as with carol's 15-byte password below.
void Field(Bytes& b, const std::string& s, size_t width) {
  Bytes f(width, '\0');
  std::memcpy(f.data(), s.data(), std::min(width, s.size()));
  b += f;
}
Bytes Login(uint8_t type, const std::string& account, uint32_t key, const std::string& pw, uint32_t value = 7) {
  Bytes b(1, static_cast<char>(type));
  Field(b, account, 15);
  Put32(b, key);
  Field(b, pw, 15);
  Put32(b, value);
  return b;
}
Bytes Logoff(const std::string& account, uint32_t key) {
  Bytes b(1, 3);
  Field(b, account, 15);
  Put32(b, key);
  return b;
}
Bytes Check(const std::string& account, uint32_t key, const std::string& pw) {
  Bytes b(1, 9);
  Field(b, account, 15);
  Put32(b, key);
  Field(b, pw, 15);
  return b;
}
// Keys count up from the given one: three names from 300 get 300, 301 and 302.
Bytes ReSync(const std::vector<std::string>& names, uint32_t key) {
  Bytes b(1, 11);
  Put32(b, static_cast<uint32_t>(names.size()));
  for (auto& n : names) {
    Field(b, n, 15);
    Put32(b, key++);
    Put32(b, 1);
  }
  return b;
}
// Gives 33 bytes, the record size by which the block-file target divides its input. The same
// layout serves as a message in the framing seeds and as a record in the block-file seeds.
Bytes Block(uint8_t type, const std::string& account, uint8_t timed, uint32_t end, int32_t code) {
  Bytes b(1, static_cast<char>(type));
  Field(b, account, 15);
  Put32(b, 0);
  b.push_back(static_cast<char>(timed));
  Put32(b, 1000);
  Put32(b, end);
  Put32(b, static_cast<uint32_t>(code));
  return b;
}
// One chunk of the framing target's script.
Bytes Chunk(int connection, const Bytes& bytes, bool reconnect = false, bool deliver = false) {
  Bytes out;
  // The length is one byte, so longer input becomes several chunks: 300 bytes go as 255 and 45.
  // Only the first piece may reconnect, since a hang-up in between would split the message over
  // two connections; deliver is set on each piece. The at == 0 test lets empty input still give a
  // chunk of length 0.
  for (size_t at = 0; at < bytes.size() || at == 0; at += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - at);
    out.push_back(static_cast<char>((connection & 3) | (reconnect && at == 0 ? 0x80 : 0) | (deliver ? 0x40 : 0)));
    out.push_back(static_cast<char>(n));
    out += bytes.substr(at, n);
    if (bytes.empty()) break;
  }
  return out;
}

bool Write(const std::string& dir, const std::string& name, const Bytes& b) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Closes the file even after a short write, and counts a failed flush at close as a failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  // The root comes first, as the others lie in it. Results are ignored because the folders may
  // exist already; one that could not be made shows when its seeds fail to open.
  for (const char* t : {"", "/framing", "/blockfile", "/profile", "/serverlist"}) mkdir((root + t).c_str(), 0755);
  bool ok = true;
  std::string fr = root + "/framing";
  Bytes login = Login(1, "alice", 100, "secret");
  // Unlike &&, the &= still writes the remaining seeds after one has failed.
  ok &= Write(fr, "login", Chunk(0, login));
  // Cut after 20 bytes, which are type, account and key, so the password arrives in a later chunk.
  ok &= Write(fr, "login-split", Chunk(0, login.substr(0, 20)) + Chunk(0, login.substr(20)));
  ok &= Write(fr, "logoff-then-login", Chunk(0, Logoff("alice", 100) + login, false, true));
  // The first login's result is delivered before the same account, in other case, logs in from
  // another address.
  ok &= Write(fr, "relogin-elsewhere", Chunk(0, login) + Chunk(1, Login(1, "ALICE", 101, "secret"), false, true));
  ok &= Write(fr, "wrong-and-mail",
              Chunk(2, Login(1, "alice", 5, "Secret") + Login(102, "alice", 6, "secret") + Login(102, "Bob", 7, "pw") +
                           Check("carol", 8, "0123456789abcde")));
  ok &= Write(fr, "resync", Chunk(1, ReSync({"alice", "Bob", "zed"}, 300)) + Chunk(0, ReSync({"alice"}, 400)));
  ok &= Write(fr, "resync-empty", Chunk(0, ReSync({}, 1)));
  ok &= Write(fr, "server-list", Chunk(3, Bytes(1, 101) + Bytes(19, '\0')));
  // The order matters: a block, a login while it stands, a 202 message, then a timed block that
  // ended long ago, which the framing target uses as a release.
  ok &= Write(fr, "block-set-find-release",
              Chunk(3, Block(201, "alice", 0, 0, 220)) + Chunk(0, login) +
                  Chunk(3, Block(202, "ALICE", 0, 0, 0), true) + Chunk(3, Block(201, "alice", 1, 1, 5), true));
  ok &= Write(fr, "ignored-and-bad",
              Chunk(0, Bytes(1, 2) + Bytes(20, 'x') + Bytes(1, 5) + Bytes(149, 'y')) + Chunk(1, Bytes(1, 15)));
  // Delivery is asked for only after connection 0 has hung up, so a login result can be due for a
  // closed connection.
  ok &= Write(fr, "hangup", Chunk(0, login) + Chunk(0, Bytes(), true, false) + Chunk(2, login, false, true));

  std::string bf = root + "/blockfile";
  Bytes three;
  three.push_back(1);  // odd first byte: the target writes the count
  three += Block(201, "alice", 0, 0, 5) + Block(201, "Bob", 1, 0xFFFFFFFF, 220) + Block(201, "old", 1, 1, 7);
  ok &= Write(bf, "three", three);
  // Three records for the target: two names that differ only in case, then 33 zero bytes, which
  // make a slot of type 0.
  Bytes dup(1, 1);
  dup += Block(201, "same", 0, 0, 1) + Block(201, "SAME", 0, 0, 2) + Bytes(33, '\0');
  ok &= Write(bf, "duplicate-and-free", dup);
  Bytes raw(1, 0);
  Put32(raw, 2);
  raw += Block(201, "short", 0, 0, 1);  // count 2, one record: a size that does not match
  ok &= Write(bf, "count-mismatch", raw);
  Bytes neg(1, 0);
  Put32(neg, 0xFFFFFFFF);
  ok &= Write(bf, "negative-count", neg);

  std::string pf = root + "/profile";
  ok &= Write(pf, "serverlist",
              "[Servers]\r\nServerCount=3\r\nIP1=127.0.0.1\r\nSubnetMask1=255.255.255.255\r\nIP2=\r\n"
              "IP3=10.0.0.0\r\nSubnetMask3=255.0.0.0\r\n[more]\r\nServerCount=1\r\nIP1=bad\r\n");
  ok &= Write(pf, "domains", "[Domain0]\nCount=2\nServer0=127.0.0.2\nServer1 = \"127.0.0.3\" \n[Domain11]\nCount=1\n");
  // The connection string itself holds = and ; characters, and the last value is a lead byte
  // without its second byte.
  ok &= Write(pf, "settings",
              "[Database]\nConnectionString=Driver=SQLite3;Database=/x.db;\n[Service]\nPort=0\n"
              "MailDomain=example.com\n;comment\n[broken\nkey without section\n[\xB0\xA1]\nk=\xB0\n");
  std::string sl = root + "/serverlist";
  ok &= Write(sl, "one-host", "[Local]\r\nServerCount=1\r\nIP1=127.0.0.1\r\nSubnetMask1=255.255.255.255\r\n");
  // Covers an empty entry between filled ones, a host address under a network mask, text that is
  // no address, and a mask of zero.
  ok &= Write(sl, "gaps-and-networks",
              "[A]\r\nServerCount=3\r\nIP1=127.0.0.1\r\nIP2=\r\nIP3=10.1.2.3\r\nSubnetMask3=255.255.255.0\r\n"
              "[B]\r\nServerCount=2\r\nIP1=not an address\r\nSubnetMask1=255.0.0.0\r\nIP2=192.168.0.1\r\n"
              "SubnetMask2=0.0.0.0\r\n");
  if (!ok) std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
  return ok ? 0 : 1;
}
