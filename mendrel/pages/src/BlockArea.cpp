#include "mendrel/pages/BlockArea.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "mendrel/client/GameCertifyClient.h"
#include "mendrel/pages/AccountPage.h"
#include "mendrel/pages/ToolState.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {
namespace {

constexpr const char* kErrorCaption = "Error";
constexpr const char* kDayCountTooLarge =
    "The day count of this block class is too large: its end would lie beyond what a block can carry.";
constexpr const char* kNoWebHost = "No web server host name is set (option WebHost): the web block was not sent.";
constexpr const char* kMemoTooLong = "The comment is too long for the web request: the web block was not sent.";
constexpr const char* kBadWebHost =
    "The web server host name (option WebHost) is not a host name: the web block was not sent.";
constexpr int64_t kDaySeconds = 86400;
// An end travels as an unsigned 32-bit count of seconds, so 4294967295 is the last that fits.
// ClassEnd refuses a later one, while WireEnd pulls it back to this limit.
constexpr int64_t kWireEndMax = std::numeric_limits<uint32_t>::max();

// Part hours are dropped toward zero: 7199 seconds give 1, and -1 gives 0.
int32_t ClampHours(int64_t seconds) {
  int64_t h = seconds / 3600;  // truncated toward zero
  return static_cast<int32_t>(
      std::clamp<int64_t>(h, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A negative end becomes 0; without the clamp the cast would wrap it to a date far ahead.
uint32_t WireEnd(int64_t end) { return static_cast<uint32_t>(std::clamp<int64_t>(end, 0, kWireEndMax)); }

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool WebSettings(WEB_BLOCK_SETTINGS* web) { return ReadWebBlockSettings(ToolState().DataList(), web); }

// A web request on a worker thread; the waiting dialog ticks until it ends.
class WebBlockWork : public IModalWork {
 public:
  // Settings and texts are copied into members, so the worker does not depend on the caller's
  // strings.
  WebBlockWork(const WEB_BLOCK_SETTINGS& web, int block, const std::string& account, std::time_t start, std::time_t end,
               int nmenu, const std::string& admin, const std::string& memo)
      : m_web(web),
        m_block(block),
        m_account(account),
        m_start(start),
        m_end(end),
        m_nmenu(nmenu),
        m_admin(admin),
        m_memo(memo) {}
  // Destroying a std::thread that is still joinable ends the program, so the join has to happen on
  // this path too.
  ~WebBlockWork() override { Join(); }

  // The first call only starts the thread. Later calls poll m_done and join once it is set, so the
  // dialog's thread does not wait on the network here.
  int Tick() override {
    if (!m_thread.joinable()) {
      m_thread = std::thread([this] {
        CWebBlock web;
        web.SetServer(m_web.hostName, m_web.port);
        web.SetStopFlag(&m_stop);
        m_result = web.SendBlock(m_web.address.c_str(), m_block, m_account.c_str(), m_start, m_end, m_nmenu,
                                 m_admin.c_str(), m_memo.c_str());
        // Set after m_result, so whoever sees m_done true also sees the final result.
        m_done = true;
      });
      return MODAL_RUNNING;
    }
    if (!m_done) return MODAL_RUNNING;
    Join();
    return MODAL_OK;
  }
  void Cancelled() override {
    // The flag has to be raised before the join, which waits until SendBlock returns.
    m_stop = true;
    Join();
  }
  // Until the worker has finished, the answer is kWebBlockStopped rather than the initial
  // kWebBlockFailed.
  int Result() const { return m_done ? m_result.load() : static_cast<int>(kWebBlockStopped); }

 private:
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  WEB_BLOCK_SETTINGS m_web;
  int m_block;
  std::string m_account;
  std::time_t m_start, m_end;
  int m_nmenu;
  std::string m_admin, m_memo;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<int> m_result{kWebBlockFailed};
  std::thread m_thread;
};

ModalSpec WaitingSpec() {
  ModalSpec spec;
  spec.caption = "Waiting";
  spec.text = "Please wait...";
  spec.cancelText = "Cancel";
  spec.intervalMs = 10;
  return spec;
}

}  // namespace

// ---- free functions ----

std::vector<BlockListEntry> ParseBlockList(const std::string& text) {
  std::vector<BlockListEntry> out;
  size_t at = 0;
  const size_t n = text.size();
  // Declared outside the loop on purpose of the scan: a name without a number takes the last code
  // read. "a 5 b c 7" gives a 5, b 5 and c 7; names before the first number get 0.
  int32_t code = 0;
  for (;;) {
    while (at < n && IsWhite(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= n) break;
    size_t begin = at;
    while (at < n && !IsWhite(static_cast<unsigned char>(text[at]))) ++at;
    std::string name = text.substr(begin, at - begin);
    // "%d" skips white space, takes a sign and digits; without a digit the
    // scan fails there, and what stands there is the next record's name.
    size_t look = at;
    while (look < n && IsWhite(static_cast<unsigned char>(text[look]))) ++look;
    size_t digits = look;
    bool negative = false;
    // Only digits moves past the sign, not at. For "-x" no digit follows, so at stays put and "-x"
    // is read whole as the next name.
    if (digits < n && (text[digits] == '+' || text[digits] == '-')) negative = text[digits++] == '-';
    if (digits < n && text[digits] >= '0' && text[digits] <= '9') {
      int64_t v = 0;
      while (digits < n && text[digits] >= '0' && text[digits] <= '9') {
        // The cap at 2^32 keeps v * 10 from overflowing however many digits follow, and still lies
        // outside int32_t, so 99999999999 ends up as 2147483647 in the clamp below.
        v = std::min<int64_t>(v * 10 + (text[digits] - '0'), int64_t{1} << 32);
        ++digits;
      }
      if (negative) v = -v;
      code = static_cast<int32_t>(
          std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      // Reading resumes right after the last digit, not after the word: "5abc" yields code 5 and
      // then the name "abc".
      at = digits;
    }
    BlockListEntry e{};
    platform::CopyCp949(e.name, sizeof e.name, name);
    e.code = code;
    out.push_back(e);
  }
  return out;
}

std::string CutCommentMemo(const std::string& cp949) {
  return cp949.substr(0, platform::Cp949CutLength(cp949.data(), cp949.size(), kCommentMemoMax));
}

// Builds the request in layers, each overriding the one before. Code 0 keeps the timed flag but
// clears both times; a web-only class clears the flag, the times and the code, leaving just the
// type and the account.
BLOCK_ENTRY MakeBlockRequest(const std::string& account, const BlockClass& cls, int32_t start, int64_t end) {
  BLOCK_ENTRY r{};
  r.type = CERTIFY_BLOCK_SET;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = 0;
  r.timed = cls.Timed() ? 1 : 0;
  r.startTime = start;
  r.endTime = WireEnd(end);
  r.blockCode = cls.code;
  if (cls.code == 0) {
    r.startTime = 0;
    r.endTime = 0;
  }
  if (cls.WebOnly()) {
    r.timed = 0;
    r.startTime = 0;
    r.endTime = 0;
    r.blockCode = 0;
  }
  return r;
}

// Does one request and reply on a connection of its own, closed again on each path once Connect
// was tried. The reply is written only when kCertifyReplied is returned, so callers must look at
// the result first.
int CertifyExchange(const BLOCK_ENTRY& request, BLOCK_ENTRY* reply) {
  CToolState& state = ToolState();
  SERVERLIST* entry = state.DataList().FindServerList("!GameCertify");
  if (!entry) return kCertifyNoEntry;
  CGameCertifyClient& client = state.GameCertifyClient();
  if (!client.Connect(entry->ip, entry->port)) {
    client.Close();
    return kCertifyNoConnect;
  }
  std::vector<uint8_t> bytes;
  // The steps stop at the first failure, and a reply shorter than BLOCK_ENTRY counts as no reply,
  // since the memcpy below would read past its end.
  bool got = client.Request(sizeof request, &request, CBlockAreaLogic::kCertifyTimeoutMs) && client.PopReply(&bytes) &&
             bytes.size() >= sizeof *reply;
  client.Close();
  if (!got) return kCertifyNoReply;
  std::memcpy(reply, bytes.data(), sizeof *reply);
  return kCertifyReplied;
}

int SendWebBlockWaiting(const WEB_BLOCK_SETTINGS& web, int block, const std::string& account, std::time_t start,
                        std::time_t end, int nmenu, const std::string& admin, const std::string& memo) {
  // Refusals that need no connection are told at once, without a dialog.
  if (!IsWebHostName(web.hostName)) return kWebBlockBadHost;
  // The request is built here only to learn whether it can be: an empty result means refusal, and
  // the text itself is dropped.
  if (BuildWebBlockRequest(web.hostName, block, account, start, end, nmenu, admin, memo).empty())
    return kWebBlockTooLong;
  WebBlockWork work(web, block, account, start, end, nmenu, admin, memo);
  // A cancelled dialog is reported as stopped, even if the worker had finished by then.
  if (ToolState().Prompt().RunModal(WaitingSpec(), work) != MODAL_OK) return kWebBlockStopped;
  return work.Result();
}

// ---- CBlockAreaLogic ----

void CBlockAreaLogic::Init() {
  classes.clear();
  CLinkedList& list = ToolState().DataList().m_BlockInfoList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) {
    const auto* b = static_cast<const BLOCKINFOLIST*>(item);
    // Descriptions are turned from CP949 into UTF-8 once, here, so the class list holds display
    // text.
    classes.push_back({b->code, b->day, platform::Cp949ToUtf8(platform::FieldText(b->desc, sizeof b->desc))});
  }
  // With no classes the index is -1, which SelectedClass answers with null; the handlers that need
  // a class then return early.
  fields.blockClass = classes.empty() ? -1 : 0;
  startTime = static_cast<int32_t>(now());
  fields.endTime = startTime;
  RefreshBlockTimes();
}

// Moves the start alone. The end and the hours stay until a class or time handler recomputes them.
void CBlockAreaLogic::OnTimer() { startTime = static_cast<int32_t>(now()); }

std::string CBlockAreaLogic::StartText() const {
  platform::LocalTime t = platform::ToLocalTime(startTime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

// The pointer leads into classes and is good only until that vector changes. Handlers that go on
// to open dialogs copy the class instead.
const BlockClass* CBlockAreaLogic::SelectedClass() const {
  if (fields.blockClass < 0 || fields.blockClass >= static_cast<int>(classes.size())) return nullptr;
  return &classes[static_cast<size_t>(fields.blockClass)];
}

// Gives the end that the class implies for the current start, or false with *end untouched when it
// does not fit. A code or day count of 0 means no duration, and the end is put one second before
// the start.
bool CBlockAreaLogic::ClassEnd(const BlockClass& cls, int64_t* end) const {
  if (cls.code == 0 || cls.day == 0) {
    *end = static_cast<int64_t>(startTime) - 1;
    return true;
  }
  // Computed in 64 bits so that the range test sees the true sum. From start 1700000000, 30 days
  // give 1702592000, which fits; 36500 days give 4853600000, which is refused.
  int64_t e = static_cast<int64_t>(startTime) + static_cast<int64_t>(cls.day) * kDaySeconds;
  if (e < 0 || e > kWireEndMax) return false;
  *end = e;
  return true;
}

void CBlockAreaLogic::SetHours() { hours = ClampHours(fields.endTime - static_cast<int64_t>(startTime)); }

// Replaces the end with the one the class implies. When that does not fit, the end falls back to
// the start, so the hours become 0 and the end is disabled, while dayCount still shows the class's
// number.
void CBlockAreaLogic::OnBlockClassChange() {
  const BlockClass* cls = SelectedClass();
  if (!cls) return;
  int64_t end = 0;
  dayCount = cls->day;
  if (!ClassEnd(*cls, &end)) {
    ToolState().Prompt().MessageBox(kDayCountTooLarge, kErrorCaption, BUTTONS_OK);
    endEnabled = false;
    fields.endTime = startTime;
    SetHours();
    return;
  }
  endEnabled = cls->code != 0 && cls->day != 0;
  fields.endTime = end;
  SetHours();
}

// Unlike OnBlockClassChange this keeps fields.endTime, because its callers have just set it, from
// the clock in Init or from the service's reply in OnLoadBlock. The class's day count therefore
// does not apply, and dayCount is 0.
void CBlockAreaLogic::RefreshBlockTimes() {
  const BlockClass* cls = SelectedClass();
  if (!cls) return;
  endEnabled = cls->code != 0 && cls->day != 0;
  dayCount = 0;
  SetHours();
}

void CBlockAreaLogic::OnBlockTimeChange() { SetHours(); }

void CBlockAreaLogic::OnLoadBlock() {
  IToolPrompt& prompt = ToolState().Prompt();
  if (fields.account.empty()) return;
  std::string account;
  if (!AccountNameFromField(fields.account, &account)) return;
  BLOCK_ENTRY request{};
  request.type = CERTIFY_BLOCK_FIND;
  platform::CopyField(request.account, sizeof request.account, account);
  BLOCK_ENTRY reply{};
  switch (CertifyExchange(request, &reply)) {
    case kCertifyNoEntry: return;
    case kCertifyNoConnect: prompt.StatusText("Can not connect main certify server."); return;
    case kCertifyNoReply: prompt.StatusText("Disconnected."); return;
    default: break;
  }
  // Leaves before any field is touched, so the times and class on display stay as they were.
  if (reply.type == CERTIFY_BLOCK_NOT_FOUND) {
    prompt.StatusText("This character is not blocked.");
    return;
  }
  if (reply.type == CERTIFY_BLOCK_FOUND) prompt.StatusText("Get block info of account.");
  startTime = reply.startTime;
  fields.endTime = reply.endTime;
  // The first class with the reply's code is selected; if none has it, the earlier selection
  // remains.
  for (size_t i = 0; i < classes.size(); ++i) {
    if (classes[i].code == reply.blockCode) {
      fields.blockClass = static_cast<int>(i);
      break;
    }
  }
  // Calling OnBlockClassChange here would overwrite the loaded end with one computed from the
  // class.
  RefreshBlockTimes();
}

// Without a callback, or when it returns false, the fixed text kNoComment is used; otherwise the
// operator's text is cut to length.
std::string CBlockAreaLogic::Memo() {
  std::string memo;
  if (!askComment || !askComment(memo)) return kNoComment;
  return CutCommentMemo(memo);
}

void CBlockAreaLogic::OnSaveBlock() {
  CToolState& state = ToolState();
  IToolPrompt& prompt = state.Prompt();
  if (fields.account.empty()) {
    prompt.MessageBox("Account name is empty.", "Name error", BUTTONS_OK);
    return;
  }
  std::string account;
  if (!AccountNameFromField(fields.account, &account)) return;
  const BlockClass* selected = SelectedClass();
  if (!selected) return;
  const BlockClass cls = *selected;
  if (state.Level() < kAccountStoreLevel) {
    prompt.MessageBox(kAccessDenied, kErrorCaption, BUTTONS_OK);
    return;
  }
  int64_t classEnd = 0;
  if (!ClassEnd(cls, &classEnd)) {
    prompt.MessageBox(kDayCountTooLarge, kErrorCaption, BUTTONS_OK);
    return;
  }
  BLOCK_ENTRY request = MakeBlockRequest(account, cls, startTime, fields.endTime);
  const int webTimed = cls.Timed() ? 1 : 0;
  const std::time_t webStart = startTime;
  const std::time_t webEnd = WireEnd(fields.endTime);

  BLOCK_ENTRY reply{};
  switch (CertifyExchange(request, &reply)) {
    case kCertifyNoEntry: return;
    case kCertifyNoConnect: prompt.StatusText("Can not connect server."); return;
    case kCertifyNoReply: prompt.StatusText("Disconnected."); return;
    default: break;
  }
  if (reply.type == CERTIFY_BLOCK_DONE) {
    if (!cls.WebOnly()) prompt.MessageBox("Set block OK.", "Completed", BUTTONS_OK);
  } else if (reply.type == CERTIFY_BLOCK_NOT_SET) {
    // The service answers 204 to a timed request whose end has passed: it
    // stored it and let it expire at once, so the account's block is
    // released, whatever the class.
    prompt.MessageBox("Release block OK.", "Completed", BUTTONS_OK);
  }

  WEB_BLOCK_SETTINGS web;
  if (!WebSettings(&web)) return;
  if (web.hostName.empty()) {
    prompt.StatusText(kNoWebHost);
    return;
  }
  std::string memo = Memo();
  int r = SendWebBlockWaiting(web, webTimed, account, webStart, webEnd, cls.code, state.OperatorName(), memo);
  switch (r) {
    case kWebBlockSent: prompt.MessageBox("Set block of WEB OK", "OK", BUTTONS_OK); break;
    case kWebBlockTooLong: prompt.MessageBox(kMemoTooLong, kErrorCaption, BUTTONS_OK); break;
    case kWebBlockBadHost: prompt.MessageBox(kBadWebHost, kErrorCaption, BUTTONS_OK); break;
    default: prompt.MessageBox("Can not set block on Error.", "Erro", BUTTONS_OK); break;
  }
}

void CBlockAreaLogic::OnLoadUserList() {
  // Cleared before the dialog: cancelling or a failed read leaves the list empty instead of
  // keeping the previous one.
  m_userList.clear();
  FileDialogSpec spec;
  std::string path = ToolState().Prompt().ChooseFile(spec);
  if (path.empty()) return;
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return;
  m_userList = ParseBlockList(text);
  ToolState().Prompt().MessageBox(std::to_string(m_userList.size()) + " user loaded.", "", BUTTONS_OK);
}

namespace {

// The all-block run: one certification connection, one exchange per list
// entry, each followed by its web request, on a worker so that the window
// stays alive; Cancel ends the request under way (its connection is
// closed) or the web request, and with it the run. Status
// texts are handed to the user-interface thread at each tick.
class AllBlockWork : public IModalWork {
 public:
  // Everything the run needs, settled on the user-interface thread before the worker starts.
  // request is a template whose account and code are filled in for each entry.
  struct Plan {
    std::vector<BlockListEntry> entries;
    BLOCK_ENTRY request;
    bool webOnlyClass;
    int webTimed;
    std::time_t webStart, webEnd;
    bool sendWeb;
    WEB_BLOCK_SETTINGS web;
    std::string admin, memo;
  };
  explicit AllBlockWork(Plan plan) : m_plan(std::move(plan)) {}
  ~AllBlockWork() override { Join(); }

  int Tick() override {
    // After the join the thread is no longer joinable, so without the m_done test another tick
    // would start the whole run again.
    if (!m_thread.joinable() && !m_done) {
      m_thread = std::thread([this] {
        Run();
        m_done = true;
      });
    }
    Flush();
    if (!m_done) return MODAL_RUNNING;
    Join();
    // Texts said between the first Flush and the end of the run would otherwise be lost.
    Flush();
    return MODAL_OK;
  }
  void Cancelled() override {
    m_stop = true;
    Join();
    Flush();
  }

 private:
  void Say(const std::string& cp949) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_said.push_back(platform::Cp949ToUtf8(cp949));
  }
  void Flush() {
    std::vector<std::string> now;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      // The swap keeps the lock short: StatusText is called outside it, so the worker's Say does
      // not wait for the display.
      now.swap(m_said);
    }
    for (const auto& s : now) ToolState().Prompt().StatusText(s);
  }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

  void Run() {
    CGameCertifyClient& client = ToolState().GameCertifyClient();
    for (const BlockListEntry& e : m_plan.entries) {
      if (m_stop) break;
      std::string name(platform::FieldText(e.name, sizeof e.name));
      if (name.size() > kAccountNameMax) {
        Say(name + " Name too long");
        continue;
      }
      BLOCK_ENTRY request = m_plan.request;
      platform::CopyField(request.account, sizeof request.account, name);
      request.blockCode = e.code;
      std::vector<uint8_t> bytes;
      // Cancel closes the connection under a request the service keeps
      // waiting, so the run ends within a step and not after the time-out.
      bool replied = client.Request(sizeof request, &request, CBlockAreaLogic::kCertifyTimeoutMs, &m_stop) &&
                     client.PopReply(&bytes) && bytes.size() >= sizeof(BLOCK_ENTRY);
      if (m_stop) break;
      if (!replied) {
        Say("Disconnected.");
        break;
      }
      uint8_t type = bytes[0];
      if (type == CERTIFY_BLOCK_DONE) {
        if (!m_plan.webOnlyClass) Say(name + " " + std::to_string(e.code) + " Set Block OK");
      } else if (type == CERTIFY_BLOCK_NOT_SET) {
        // The service released this account's block (its request was over
        // before it started); the run ends here, before its web request.
        Say(name + " Release Block OK");
        break;
      }
      if (!m_plan.sendWeb) {
        Say(name + " Web block skipped: no web server host name");
        continue;
      }
      CWebBlock web;
      web.SetServer(m_plan.web.hostName, m_plan.web.port);
      web.SetStopFlag(&m_stop);
      int r = web.SendBlock(m_plan.web.address.c_str(), m_plan.webTimed, name.c_str(), m_plan.webStart, m_plan.webEnd,
                            e.code, m_plan.admin.c_str(), m_plan.memo.c_str());
      Say(name + (r == kWebBlockSent ? " Set Block OK" : " Set Web Block Failed"));
    }
  }

  Plan m_plan;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::mutex m_mu;
  std::vector<std::string> m_said;
  std::thread m_thread;
};

}  // namespace

void CBlockAreaLogic::OnAllBlock() {
  CToolState& state = ToolState();
  IToolPrompt& prompt = state.Prompt();
  const BlockClass* selected = SelectedClass();
  if (!selected) return;
  const BlockClass cls = *selected;
  if (state.Level() < kAccountStoreLevel) {
    prompt.MessageBox(kAccessDenied, kErrorCaption, BUTTONS_OK);
    return;
  }
  // Class code 1 keeps the end the operator picked.
  if (cls.code != 1) {
    int64_t end = 0;
    // Checked here as well, because OnBlockClassChange would show the message but return nothing
    // that could stop the run.
    if (!ClassEnd(cls, &end)) {
      prompt.MessageBox(kDayCountTooLarge, kErrorCaption, BUTTONS_OK);
      return;
    }
    // Recomputes fields.endTime from the current start, so it must come before the request and the
    // web times are taken from the fields.
    OnBlockClassChange();
  }
  AllBlockWork::Plan plan;
  plan.entries = m_userList;
  plan.request = MakeBlockRequest("", cls, startTime, fields.endTime);
  plan.webOnlyClass = cls.WebOnly();
  plan.webTimed = cls.Timed() ? 1 : 0;
  plan.webStart = startTime;
  plan.webEnd = WireEnd(fields.endTime);

  SERVERLIST* entry = state.DataList().FindServerList("!GameCertify");
  if (!entry) return;
  if (!WebSettings(&plan.web)) return;
  CGameCertifyClient& client = state.GameCertifyClient();
  // Stays open for the whole run, so each exit from here on has to close it.
  if (!client.Connect(entry->ip, entry->port)) {
    client.Close();
    prompt.StatusText("Can not connect server.");
    return;
  }
  plan.sendWeb = !plan.web.hostName.empty();
  if (plan.sendWeb) {
    plan.memo = Memo();
    plan.admin = state.OperatorName();
    // A bad host name only turns the web part off and the certification run goes on, while a memo
    // that does not fit ends the handler before any account is touched. The fit is tried with the
    // lowest int32_t as code, whose eleven characters are the longest a code can print.
    if (!IsWebHostName(plan.web.hostName)) {
      prompt.MessageBox(kBadWebHost, kErrorCaption, BUTTONS_OK);
      plan.sendWeb = false;
    }
    // The longest account a list may hold decides whether the memo fits.
    else if (BuildWebBlockRequest(plan.web.hostName, plan.webTimed, std::string(kAccountNameMax, '\xFF'), plan.webStart,
                                  plan.webEnd, std::numeric_limits<int32_t>::min(), plan.admin, plan.memo)
                 .empty()) {
      client.Close();
      prompt.MessageBox(kMemoTooLong, kErrorCaption, BUTTONS_OK);
      return;
    }
  } else {
    prompt.StatusText(kNoWebHost);
  }
  AllBlockWork work(std::move(plan));
  ModalSpec spec = WaitingSpec();
  spec.caption = "Processing";
  prompt.RunModal(spec, work);
  // Both ways out of the dialog, Tick and Cancelled, join the worker first, so nothing is using
  // the connection when it closes.
  client.Close();
}

}  // namespace mendrel::pages
