/*
 * Manages the server's operator accounts and its list of addresses. Both lists are cached here,
 * and the row or line numbers passed in are indexes into those caches. Each change goes through
 * Administer, which sends it with Ask and judges the reply; on success the list is fetched again
 * instead of being patched locally, so the view follows the server. The operator editor only
 * checks and collects input, and typed passwords are wiped once they have been used or the dialog
 * is cancelled.
 */
#include "mendrel/pages/DirectorPage.h"

#include "mendrel/pages/StartUp.h"

#include <cstring>
#include <ctime>

#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {

namespace {
const char kNotice[] = "Notice";
const char kError[] = "Error";

std::string FieldUtf8(const char* field, size_t size) {
  return platform::Cp949ToUtf8(platform::FieldText(field, size));
}

void Wipe(std::string& s) {
  // The characters are overwritten while the size is still known, since clear() alone would leave
  // them in the buffer.
  WipeBytes(s.data(), s.size());
  s.clear();
}
}  // namespace

// ---------------------------------------------------------------- editor

CDlgOperatorLogic::CDlgOperatorLogic(CToolState& state, int newOperator) : m_State(state), m_bNew(newOperator) {}

// Checks the input and returns 1 when the dialog may close, or 0 after a message. Nothing is sent
// from here; the page builds the record afterwards with Record.
int CDlgOperatorLogic::Apply() {
  IToolPrompt& prompt = m_State.Prompt();
  if (account.empty()) {
    prompt.MessageBox("Account name is empty", kError, BUTTONS_OK);
    return 0;
  }
  // The limit counts CP949 bytes, not characters: a Hangul syllable takes two, so seven fit in 14
  // bytes and eight need 16 and are refused.
  if (platform::Utf8ToCp949(account).size() > 15) {
    prompt.MessageBox("The account is longer than 15 bytes.", kError, BUTTONS_OK);
    return 0;
  }
  if (m_bNew) {
    if (password.empty() || confirmation.empty()) {
      prompt.MessageBox("Password is empty", kError, BUTTONS_OK);
      return 0;
    }
    if (password != confirmation) {
      prompt.MessageBox("Password is not compared.", kError, BUTTONS_OK);
      // After a mismatch both entries must be typed again, because it is unknown which one was
      // wrong.
      WipePasswords();
      return 0;
    }
    std::string cp = platform::Utf8ToCp949(password);
    bool tooLong = cp.size() > 15;
    Wipe(cp);
    // Cut, it would be another password than the one typed.
    if (tooLong) {
      prompt.MessageBox("The password is longer than 15 bytes.", kError, BUTTONS_OK);
      return 0;
    }
  }
  // The level stays as it came when no entry was chosen, even outside 1..4.
  return 1;
}

OPERATORINFO CDlgOperatorLogic::Record() const {
  OPERATORINFO r;
  // The struct is sent as raw bytes, so whatever is not filled below goes out as zero: the
  // password of an existing operator and both times, which InsertOperator sets itself.
  std::memset(&r, 0, sizeof r);
  platform::CopyCp949(r.account, sizeof r.account, platform::Utf8ToCp949(account));
  if (m_bNew) {
    std::string cp = platform::Utf8ToCp949(password);
    platform::CopyCp949(r.password, sizeof r.password, cp);
    // The converted copy is a second plain password in memory and has to be wiped separately from
    // the typed one.
    Wipe(cp);
  }
  platform::CopyCp949(r.name, sizeof r.name, platform::Utf8ToCp949(userName));
  platform::CopyCp949(r.descriptor, sizeof r.descriptor, platform::Utf8ToCp949(descriptor));
  r.level = level;
  return r;
}

void CDlgOperatorLogic::WipePasswords() {
  Wipe(password);
  Wipe(confirmation);
}

// ---------------------------------------------------------------- page

CDirectorPageLogic::CDirectorPageLogic(CToolState& state) : m_State(state) {}

void CDirectorPageLogic::Say(const char* text) { m_State.Prompt().MessageBox(text, kAppTitle, BUTTONS_OK); }

// 1 when a reply came (in *reply), 0 when the request failed, -1 when no
// reply was queued.
int CDirectorPageLogic::Ask(uint8_t code, const std::string& name, const void* body, int32_t length,
                            PACKET_HEADER* reply, std::vector<uint8_t>* replyBody) {
  COperatorClient& client = m_State.OperatorClient();
  if (!client.Request(code, name, body, length, 0)) return 0;
  return client.PopReply(reply, replyBody) ? 1 : -1;
}

void CDirectorPageLogic::OnShow() {
  LoadOperators();
  LoadAddresses();
}

void CDirectorPageLogic::LoadOperators() {
  PACKET_HEADER h{};
  std::vector<uint8_t> body;
  int r = Ask(MSG_LIST_OPERATORS, "", nullptr, 0, &h, &body);
  if (r <= 0) {
    m_Operators.clear();
    Say(kDisconnected);
    return;
  }
  m_Operators.clear();
  // An empty reply empties the view too: the last operator shown may be the
  // one just deleted.
  if (h.length <= 0 || body.empty()) {
    Say(kNotFound);
    return;
  }
  // Only whole records are read, so a partial one at the end of the body is ignored, and
  // kMaxOperators caps how many a reply can add.
  for (size_t at = 0; at + sizeof(OPERATORINFO) <= body.size() && m_Operators.size() < kMaxOperators;
       at += sizeof(OPERATORINFO)) {
    OPERATORINFO info;
    // The record is copied out because bytes inside the body need not be aligned for an
    // OPERATORINFO.
    std::memcpy(&info, body.data() + at, sizeof info);
    // Never kept, whatever a server sends.
    std::memset(info.password, 0, sizeof info.password);
    m_Operators.push_back(info);
  }
}

void CDirectorPageLogic::LoadAddresses() {
  PACKET_HEADER h{};
  std::vector<uint8_t> body;
  int r = Ask(MSG_LIST_ADDRESSES, "", nullptr, 0, &h, &body);
  if (r == 0) {
    m_Addresses.clear();
    Say(kDisconnected);
    return;
  }
  // A request that went out but left no reply empties the view without a message; only a failed
  // request is reported as a lost session.
  if (r < 0) {
    m_Addresses.clear();
    return;
  }
  m_Addresses.clear();
  if (h.length <= 0 || body.empty()) {
    Say(kNotFound);
    return;
  }
  // Each address takes a fixed 16 bytes: a body of 40 bytes yields two, and the last 8 are
  // ignored.
  for (size_t at = 0; at + 16 <= body.size(); at += 16)
    m_Addresses.emplace_back(platform::FieldText(reinterpret_cast<const char*>(body.data() + at), 16));
}

std::string CDirectorPageLogic::FormatTime(uint32_t t) {
  platform::LocalTime lt = platform::ToLocalTime(static_cast<std::time_t>(t));
  char buf[32];
  // The year is cut to two digits, so 2024 shows as 24.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d", lt.year % 100, lt.month, lt.day, lt.hour, lt.minute);
  return buf;
}

std::vector<CDirectorPageLogic::Row> CDirectorPageLogic::Rows() const {
  std::vector<Row> rows;
  // Rows come out in the order of m_Operators, which is what lets EditOperator and DeleteOperator
  // use a row number as an index.
  for (const OPERATORINFO& o : m_Operators) {
    rows.push_back({FieldUtf8(o.account, sizeof o.account), FieldUtf8(o.name, sizeof o.name),
                    OperatorLevelName(o.level), FormatTime(o.ApplyTime), FormatTime(o.LastTime)});
  }
  return rows;
}

// One administration request: "Disconected." when the session is gone, the
// page's own text when the server refused, true when it was done (the caller
// then reloads its list). A cancelled wait says nothing more. `secret`, when
// given, is wiped as soon as the request is out, before any message box.
bool CDirectorPageLogic::Administer(uint8_t code, const std::string& name, const void* body, int32_t length,
                                    const char* failText, char* secret, size_t secretSize) {
  PACKET_HEADER h{};
  int got = Ask(code, name, body, length, &h, nullptr);
  if (secret) WipeBytes(secret, secretSize);
  if (got == 0) {
    Say(kDisconnected);
    return false;
  }
  if (got < 0) return false;
  if (h.result == OPERATOR_DONE) return true;
  Say(failText);
  return false;
}

void CDirectorPageLogic::InsertOperator() {
  CDlgOperatorLogic editor(m_State, 1);
  // A missing runner counts as a cancelled dialog, and the passwords typed so far are wiped on
  // that path as well.
  if (!m_Runner || !m_Runner(editor)) {
    editor.WipePasswords();
    return;
  }
  OPERATORINFO r = editor.Record();
  editor.WipePasswords();
  uint32_t now = platform::UnixTime32();
  r.ApplyTime = r.LastTime = now;
  // The body and the secret point into the same r, so the password can be wiped only after the
  // request has gone out; wiping it earlier would send a blank one.
  bool done = Administer(MSG_SET_OPERATOR, std::string(platform::FieldText(r.account, 16)), &r, sizeof r, kNotFound,
                         r.password, sizeof r.password);
  if (done) LoadOperators();
}

void CDirectorPageLogic::EditOperator(int row) {
  if (row < 0 || static_cast<size_t>(row) >= m_Operators.size()) return;
  // This refers into m_Operators, which LoadOperators clears, so it must not be used after the
  // reload at the end.
  const OPERATORINFO& o = m_Operators[static_cast<size_t>(row)];
  CDlgOperatorLogic editor(m_State, 0);
  editor.account = FieldUtf8(o.account, sizeof o.account);
  editor.userName = FieldUtf8(o.name, sizeof o.name);
  editor.descriptor = FieldUtf8(o.descriptor, sizeof o.descriptor);
  editor.level = o.level;
  const std::string account = editor.account;
  if (!m_Runner || !m_Runner(editor)) return;
  // The account of an existing operator is not the editor's to change: a
  // changed one would make the server insert a new operator without password.
  editor.account = account;
  OPERATORINFO r = editor.Record();
  bool done = Administer(MSG_SET_OPERATOR, std::string(platform::FieldText(r.account, 16)), &r, sizeof r, kFailed);
  if (done) LoadOperators();
}

void CDirectorPageLogic::DeleteOperator(int row) {
  if (row < 0 || static_cast<size_t>(row) >= m_Operators.size()) return;
  // The account is copied before the prompt and goes back in the bytes the server sent, without a
  // detour through UTF-8.
  std::string account(platform::FieldText(m_Operators[static_cast<size_t>(row)].account, 16));
  if (m_State.Prompt().MessageBox("do you delete this user?", kNotice, BUTTONS_OK_CANCEL) != ANSWER_OK) return;
  bool done = Administer(MSG_DELETE_OPERATOR, account, nullptr, 0, kFailed);
  if (done) LoadOperators();
}

bool CDirectorPageLogic::WholeAddress(const std::string& typed, std::string* dotted) {
  unsigned part[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= typed.size() || typed[at] != '.') return false;
      ++at;
    }
    size_t digits = 0;
    unsigned v = 0;
    // Stopping at three digits keeps v at 999 or less, so it cannot overflow. A fourth digit stays
    // unread and fails as a missing dot or as leftover text.
    while (at < typed.size() && typed[at] >= '0' && typed[at] <= '9' && digits < 3) {
      v = v * 10 + static_cast<unsigned>(typed[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || v > 255) return false;
    part[i] = v;
  }
  if (at != typed.size()) return false;
  if (dotted)
    *dotted = std::to_string(part[0]) + "." + std::to_string(part[1]) + "." + std::to_string(part[2]) + "." +
              std::to_string(part[3]);
  return true;
}

void CDirectorPageLogic::InsertAddress(const std::string& typed) {
  // An address control gives four numbers or nothing; a part of one would
  // reach the server's list as an address no peer ever has.
  std::string dotted;
  if (!WholeAddress(typed, &dotted)) {
    m_State.Prompt().MessageBox(kNotAnAddress, kError, BUTTONS_OK);
    return;
  }
  char body[16] = {};
  platform::CopyField(body, sizeof body - 1, dotted);
  bool done = Administer(MSG_ADD_ADDRESS, "", body, sizeof body, kAddressFailed);
  if (done) LoadAddresses();
}

void CDirectorPageLogic::DeleteAddress(int line) {
  if (line < 0 || static_cast<size_t>(line) >= m_Addresses.size()) return;
  char body[16] = {};
  platform::CopyField(body, sizeof body - 1, m_Addresses[static_cast<size_t>(line)]);
  bool done = Administer(MSG_DELETE_ADDRESS, "", body, sizeof body, kAddressFailed);
  if (done) LoadAddresses();
}

}  // namespace mendrel::pages
