/*
 * Checks the record store, the server's start and stop, the demo world and the option parser
 * through their public methods. Some tests open listening ports, but none connects a client, so
 * the request handlers are not exercised here. Field and Word read text and numbers at fixed
 * record offsets, which ties the demo world test to the record layout.
 */
#include "testpeers/gamedata/GameDataServer.h"
#include "testpeers/gamedata/StandIn.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Text.h"

using testpeers::GameDataServer;

namespace {
std::string Field(const std::vector<uint8_t>& r, size_t at, size_t width) {
  return std::string(platform::FieldText(reinterpret_cast<const char*>(r.data() + at), width));
}
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

TEST(GameDataServer, StoreRefusesRecordsOfTheWrongSize) {
  GameDataServer s;
  struct Row {
    GameDataServer::Kind kind;
    uint32_t size;
  } rows[] = {{GameDataServer::kAccount, 3495}, {GameDataServer::kCharacter, 10240}, {GameDataServer::kGuild, 12570},
              {GameDataServer::kCastle, 2065},  {GameDataServer::kUnion, 1566},      {GameDataServer::kGrowth, 84}};
  for (const auto& r : rows) {
    EXPECT_EQ(GameDataServer::RecordSize(r.kind), r.size);
    // One byte too few and one too many, so a check for only a minimum or a maximum size would
    // fail.
    EXPECT_FALSE(s.Put(r.kind, "x", std::vector<uint8_t>(r.size - 1)));
    EXPECT_FALSE(s.Put(r.kind, "x", std::vector<uint8_t>(r.size + 1)));
    // Only an account may be known without data.
    EXPECT_EQ(s.Put(r.kind, "empty", {}), r.kind == GameDataServer::kAccount);
    EXPECT_TRUE(s.Put(r.kind, "X", std::vector<uint8_t>(r.size, 3)));
    EXPECT_EQ(s.Get(r.kind, "x").size(), r.size) << "names match without regard to case";
  }
  // Backup paths must fit the 64-byte list entry with its terminator.
  EXPECT_TRUE(s.AddBackup(GameDataServer::kCastle, "S", "n", "d", std::vector<uint8_t>(2065)).empty());
  // This path would be 74 characters long: 10 for the root, 40 for the server, 10 for the date, 11
  // for folder and file name, and 3 separators. The limit is 63.
  EXPECT_TRUE(
      s.AddBackup(GameDataServer::kAccount, std::string(40, 's'), "name", "2026-12-16", std::vector<uint8_t>(3495))
          .empty());
  EXPECT_EQ(s.AddBackup(GameDataServer::kAccount, "S1", "name", "2026-12-16", std::vector<uint8_t>(3495)),
            "D:\\Backup\\S1\\2026-12-16\\acc\\name.acc");
}

TEST(GameDataServer, StartsOnceAndFreesItsPort) {
  GameDataServer a, b;
  ASSERT_TRUE(a.Start());
  EXPECT_FALSE(a.Start()) << "already running";
  EXPECT_FALSE(b.Start(a.Port())) << "the port is taken";
  // The refused starts must leave b unused, since it is started for real at the end.
  EXPECT_FALSE(b.Start(0, "not an address"));
  uint16_t port = a.Port();
  a.Stop();
  // The second call finds no thread to join and must return quietly.
  a.Stop();
  // Succeeds only if Stop has closed the listener of a.
  EXPECT_TRUE(b.Start(port));
}

// The demo world hangs together: every record sits under the name it
// carries, characters belong to accounts that list them, and every growth
// item a character carries has its record under the item's serial words.
TEST(GameDataServer, DemoWorldIsConsistent) {
  GameDataServer game, backup(GameDataServer::kBackup);
  testpeers::SeedDemoWorld(game, &backup, "Server01");
  // The name is written as UTF-8 bytes and converted, because the records hold their text in
  // CP949.
  const std::string korean = platform::Utf8ToCp949("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
  struct Row {
    std::string character, account;
  } rows[] = {{"Knight01", "tester01"}, {"Valkyr02", "tester01"}, {"Mage03", "tester02"}, {korean, "hong"}};
  int growthItems = 0;
  for (const auto& r : rows) {
    std::vector<uint8_t> ch = game.Get(GameDataServer::kCharacter, r.character);
    ASSERT_EQ(ch.size(), 10240u);
    EXPECT_EQ(Field(ch, 17, 15), r.character);
    EXPECT_EQ(Field(ch, 9760, 15), r.account);
    std::vector<uint8_t> acc = game.Get(GameDataServer::kAccount, r.account);
    ASSERT_EQ(acc.size(), 3495u);
    EXPECT_EQ(Field(acc, 0, 15), r.account);
    bool listed = false;
    // An account lists four characters in 15-byte fields, at offsets 123, 138, 153 and 168.
    for (int slot = 0; slot < 4; ++slot) listed |= Field(acc, 123 + 15 * slot, 15) == r.character;
    EXPECT_TRUE(listed) << r.account << " lists " << r.character;
    for (int i = 0; i < 120; ++i) {
      // The 120 items of 64 bytes run from 1785 to 9465, which is short of the account name at
      // 9760.
      const uint8_t* item = ch.data() + 1785 + 64 * i;
      int16_t id;
      std::memcpy(&id, item + 5, 2);
      // Only ids from 6000 to 6999 are taken as growth items here, and the other slots are
      // skipped.
      if (id < 6000 || id > 6999) continue;
      ++growthItems;
      // The item holds the two serial words in the reverse order of the arguments: the count is at
      // 47 and the time at 43. The growth record itself starts with the count.
      std::vector<uint8_t> g = game.GetGrowthItem(Word(item + 47), Word(item + 43));
      ASSERT_EQ(g.size(), 84u);
      EXPECT_EQ(Word(g.data()), Word(item + 47));
      EXPECT_EQ(Word(g.data() + 4), Word(item + 43));
    }
  }
  // Without this the checks in the loop would pass unnoticed if no character carried a growth
  // item.
  EXPECT_GE(growthItems, 2);
  std::vector<uint8_t> guild = game.Get(GameDataServer::kGuild, "Dragons");
  ASSERT_EQ(guild.size(), 12570u);
  EXPECT_EQ(Field(guild, 0, 20), "Dragons");
  // The guild record refers to its union by number, so the union has to be stored under exactly
  // that number.
  uint32_t unionCode = Word(guild.data() + 11550);
  EXPECT_EQ(game.GetNumber(GameDataServer::kUnion, static_cast<int32_t>(unionCode)).size(), 1566u);
  EXPECT_EQ(game.GetNumber(GameDataServer::kCastle, 1).size(), 2065u);
  EXPECT_TRUE(game.IsPlaying("Mage03"));
}

TEST(GameDataStandIn, OptionsAreTakenOrRefused) {
  struct Row {
    std::vector<std::string> args;
    int result;
  } rows[] = {
      {{"--data-port", "7100"}, 1},
      {{"--backup-port", "0"}, 1},
      {{"--keepalive", "250"}, 1},
      {{"--operators", "gm01,,gm02"}, 1},
      {{"--server-name", "S2"}, 1},
      {{"--data-address", "127.0.0.2"}, 1},
      {{"--data-port", "70000"}, -1},
      {{"--data-port", "12x"}, -1},
      {{"--keepalive", "-5"}, -1},
      {{"--server-name", ""}, -1},
      {{"--data-port"}, -1},
      {{"--ops-port", "5000"}, 0},
      {{"--no-backup"}, 1},
      // The stand-in answers loopback peers only.
      {{"--data-address", "127.200.0.9"}, 1},
      {{"--data-address", "0.0.0.0"}, -1},
      {{"--data-address", "10.0.0.1"}, -1},
      {{"--data-address", "128.0.0.1"}, -1},
      {{"--data-address", "localhost"}, -1},
  };
  for (const auto& r : rows) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    // The pointers refer to strings in the row, which outlives the call.
    for (const auto& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
    testpeers::GameDataOptions o;
    int i = 1;
    EXPECT_EQ(testpeers::ParseGameDataOption(static_cast<int>(argv.size()), argv.data(), i, o), r.result) << r.args[0];
    if (r.result == 1) {
      // The index must rest on the last argument used: 2 for an option with a value, 1 for
      // --no-backup.
      EXPECT_EQ(i, static_cast<int>(r.args.size())) << r.args[0] << ": the value was taken too";
    }
    if (r.args[0] == "--no-backup") {
      EXPECT_FALSE(o.backup);
    }
    if (r.args[0] == "--operators") {
      EXPECT_EQ(o.operators, (std::vector<std::string>{"gm01", "gm02"}));
    }
  }
}

TEST(GameDataStandIn, StartsBothServersWithTheDemoWorld) {
  testpeers::GameDataOptions o;
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed one.
  o.port = 0;
  o.backup = false;
  testpeers::GameDataStandIn a;
  std::string error;
  ASSERT_TRUE(a.Start(o, &error)) << error;
  EXPECT_NE(a.game.Port(), 0);
  EXPECT_EQ(a.backup.Port(), 0) << "no backup server when none is asked for";
  EXPECT_EQ(a.game.Get(GameDataServer::kAccount, "tester01").size(), 3495u);
  // The port that a now holds makes the start of b fail for certain, and the error has to name it.
  o.port = a.game.Port();
  testpeers::GameDataStandIn b;
  EXPECT_FALSE(b.Start(o, &error));
  EXPECT_NE(error.find(std::to_string(o.port)), std::string::npos);
  a.Stop();

  testpeers::GameDataOptions open;
  open.port = 0;
  open.address = "0.0.0.0";
  testpeers::GameDataStandIn c;
  EXPECT_FALSE(c.Start(open, &error)) << "a wildcard address would answer other machines";
  // The address is refused before any socket is opened, so the port is still 0.
  EXPECT_EQ(c.game.Port(), 0);
}
