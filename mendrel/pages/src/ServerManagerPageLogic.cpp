#include "mendrel/pages/ServerManagerPageLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {

// The row whose name starts with a line feed ends the table, so new kinds go before it. The third
// field tells whether the work takes data.
const WORKTYPE WorkTypeTable[] = {
    {"Ment", WORK_MENT, 1, {}},
    {"SetAllowPK", WORK_ALLOW_PK, 0, {}},
    {"SetDisallowPK", WORK_DISALLOW_PK, 0, {}},
    {"Shutdown", WORK_SHUTDOWN, 0, {}},
    {"Scenario", WORK_SCENARIO, 1, {}},
    {"Listen", WORK_LISTEN, 0, {}},
    {"\n", WORK_NONE, 0, {}},
};

namespace {

std::string ToUtf8(std::string_view cp949) { return platform::Cp949ToUtf8(cp949); }

std::string FormatTime(int64_t t) {
  return platform::FormatLocalTime(static_cast<std::time_t>(t), "%y-%m-%d %H:%M:%S");
}

}  // namespace

CServerManagerPageLogic::CServerManagerPageLogic(IToolPrompt& prompt, std::vector<SERVERLIST> entries,
                                                 std::function<int()> level)
    : m_Prompt(prompt), m_Level(std::move(level)), m_Now([] { return static_cast<int64_t>(std::time(nullptr)); }) {
  for (const SERVERLIST& e : entries) {
    // Only names marked with '@' are listed, and the mark is not shown: "@Alpha" appears as
    // "Alpha". Both vectors grow together, so a row number on screen is also an index into
    // m_Entries.
    if (e.name[0] != '@') continue;
    m_Entries.push_back(e);
    m_ServerRows.push_back(ServerRow{ToUtf8(e.name + 1), e.ip});
  }
}

CServerManagerPageLogic::~CServerManagerPageLogic() { DropClients(); }

// The combo's choices. workType is an index into this filtered list and not into the table: below
// the shutdown level, index 3 is Scenario instead of Shutdown.
std::vector<const WORKTYPE*> CServerManagerPageLogic::WorkTypes() const {
  std::vector<const WORKTYPE*> out;
  int level = m_Level ? m_Level() : 0;
  for (const WORKTYPE* t = WorkTypeTable; t->name[0] != '\n'; ++t) {
    if (t->kind == WORK_SHUTDOWN && level < kShutdownLevel) continue;
    out.push_back(t);
  }
  return out;
}

bool CServerManagerPageLogic::RemoteDebugVisible() const { return m_Level && m_Level() >= kShutdownLevel; }

std::vector<CServerManagerPageLogic::WorkRow> CServerManagerPageLogic::Works() const {
  std::vector<WorkRow> out;
  for (const auto& w : m_Works)
    out.push_back(
        WorkRow{w->type.name, FormatTime(w->due), ToUtf8(platform::FieldText(w->data, sizeof w->data)), w->done});
  return out;
}

int CServerManagerPageLogic::CursorIndex() const {
  for (size_t i = 0; i < m_Works.size(); ++i)
    if (m_Works[i].get() == m_pCursor) return static_cast<int>(i);
  return -1;
}

size_t CServerManagerPageLogic::ClientCount() const {
  size_t n = 0;
  // Places of refused servers stay in the vector as null, so its size is not the number of
  // clients.
  for (const auto& c : m_Clients) n += c != nullptr;
  return n;
}

// Returns true when the data field was filled with the prompt and has to be shown again.
bool CServerManagerPageLogic::OnWorkTypeChanged(int index) {
  workType = index;
  const WORKTYPE* t = ChosenType();
  if (t && t->needsData) {
    data = kDataPrompt;
    return true;
  }
  return false;
}

// The list is built anew on each call, so a level changed meanwhile is taken into account.
const WORKTYPE* CServerManagerPageLogic::ChosenType() const {
  std::vector<const WORKTYPE*> types = WorkTypes();
  return workType >= 0 && workType < static_cast<int>(types.size()) ? types[static_cast<size_t>(workType)] : nullptr;
}

bool CServerManagerPageLogic::ReadChosenServers(std::vector<SERVERLIST>& out) const {
  out.clear();
  std::vector<int> rows = selectedServers;
  std::sort(rows.begin(), rows.end());
  // A row selected twice would otherwise get two clients and the command twice.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int r : rows)
    if (r >= 0 && r < static_cast<int>(m_Entries.size())) out.push_back(m_Entries[static_cast<size_t>(r)]);
  return !out.empty();
}

void CServerManagerPageLogic::TakeData(WORKITEM& item) {
  // The whole field is cleared because a scenario work sends all its bytes, not just the text.
  std::memset(item.data, 0, sizeof item.data);
  if (!item.type.needsData) return;
  std::string cp = platform::Utf8ToCp949(data);
  // Counted in CP949 bytes, where a Hangul syllable takes two, not in the UTF-8 bytes of data. The
  // warning does not stop the work; the copy below is bounded by the field.
  if (cp.size() >= static_cast<size_t>(kMentWarnBytes))
    m_Prompt.MessageBox("Too long string. will be cutted. (Limit: 90 Byte)", "Warning", BUTTONS_OK);
  platform::CopyCp949(item.data, sizeof item.data, cp);
}

// Shared by OnInsertWork and OnExecute: fills servers and returns the type, or null when nothing
// is to be done. Only a shutdown needs the level and a yes to the question.
const WORKTYPE* CServerManagerPageLogic::ChooseWork(std::vector<SERVERLIST>& servers, const char* shutdownQuestion) {
  if (!ReadChosenServers(servers)) {
    m_Prompt.MessageBox("Just selected server at the least zero.", "Error", BUTTONS_OK);
    return nullptr;
  }
  const WORKTYPE* type = ChosenType();
  if (type == nullptr || type->kind != WORK_SHUTDOWN) return type;
  // The combo hides it below the level; the work itself is checked too.
  if (!m_Level || m_Level() < kShutdownLevel) {
    m_Prompt.MessageBox("Shutdown needs the Editor level or above.", "Error", BUTTONS_OK);
    return nullptr;
  }
  if (m_Prompt.MessageBox(shutdownQuestion, "Important", BUTTONS_YES_NO) != ANSWER_YES) return nullptr;
  return type;
}

void CServerManagerPageLogic::OnInsertWork() {
  std::vector<SERVERLIST> servers;
  const WORKTYPE* type = ChooseWork(servers, "Do you really insert shutdown command?");
  if (type == nullptr) return;
  // Each work has its own allocation, so m_pCursor and m_pRunning stay valid when the vector
  // grows.
  auto item = std::make_unique<WORKITEM>();
  item->type = *type;
  item->due = due;
  item->servers = std::move(servers);
  TakeData(*item);
  m_Works.push_back(std::move(item));
  data.clear();
}

// Only fills the immediate slot; the sending is done by OnTimer, and only while scheduling is
// started. A kind other than WORK_NONE marks the slot as taken until FinishWork or OnStop empties
// it.
void CServerManagerPageLogic::OnExecute() {
  if (m_Immediate.type.kind != WORK_NONE) {
    m_Prompt.MessageBox("Already running work.", "Error", BUTTONS_OK);
    return;
  }
  std::vector<SERVERLIST> servers;
  const WORKTYPE* type = ChooseWork(servers, "Do you really shutdown server?");
  if (type == nullptr) return;
  m_Immediate = WORKITEM();
  m_Immediate.type = *type;
  // Due at 0, so the time test in OnTimer passes at the next tick.
  m_Immediate.due = 0;
  m_Immediate.servers = std::move(servers);
  TakeData(m_Immediate);
  data.clear();
  m_Prompt.MessageBox("Send command OK.", "Succeed", BUTTONS_OK);
}

void CServerManagerPageLogic::OnDelete(std::vector<int> works) {
  if (m_bStarted) {
    m_Prompt.MessageBox("Cannot delete list on starting.", "확인", BUTTONS_OK);
    return;
  }
  std::sort(works.begin(), works.end());
  works.erase(std::unique(works.begin(), works.end()), works.end());
  // Needs works sorted, which the lines above see to.
  auto chosen = [&](size_t i) { return std::binary_search(works.begin(), works.end(), static_cast<int>(i)); };
  // Paused on a work that goes: the cursor moves on to the next one that stays.
  for (size_t i = 0; i < m_Works.size(); ++i) {
    // With the cursor on 1 and {1, 2} deleted, it moves to 3 if that has not run. With none left
    // it becomes null, and OnStart looks from the top again.
    if (m_Works[i].get() != m_pCursor || !chosen(i)) continue;
    m_pCursor = nullptr;
    for (size_t j = i + 1; j < m_Works.size(); ++j) {
      if (!m_Works[j]->done && !chosen(j)) {
        m_pCursor = m_Works[j].get();
        break;
      }
    }
    break;
  }
  // Erased from the highest index down, so the smaller ones still to come stay right.
  for (auto it = works.rbegin(); it != works.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(m_Works.size())) continue;
    if (m_Works[static_cast<size_t>(*it)].get() == m_pRunning) {
      // Its clients and steps go with it.
      DropClients();
      m_nStep = STEP_CONNECT;
      m_pRunning = nullptr;
    }
    m_Works.erase(m_Works.begin() + *it);
  }
}

void CServerManagerPageLogic::OnResetTime() {
  // Despite the name this moves each due time, in seconds, one minute later, works already done
  // included.
  for (auto& w : m_Works) w->due += 60;
}

// Resumes at the cursor after a pause; after a stop, or once the list has run out, it picks the
// first work not yet done. A work inserted after the list ran out waits for this call.
void CServerManagerPageLogic::OnStart() {
  if (m_pCursor == nullptr) {
    // Works that have run stay in the list as a record; they do not run again.
    for (auto& w : m_Works) {
      if (!w->done) {
        m_pCursor = w.get();
        break;
      }
    }
  }
  Append("Start scheduling...\n");
  m_bStarted = true;
}

void CServerManagerPageLogic::OnPause() {
  Append("Paused\n");
  m_bStarted = false;
}

// Unlike OnPause, forgets the place in the list and the immediate work. The interrupted listed
// work is not marked done, so a later start can run it again from connecting.
void CServerManagerPageLogic::OnStop() {
  m_nStep = STEP_CONNECT;
  m_pCursor = nullptr;
  m_Immediate = WORKITEM();
  DropClients();
  m_pRunning = nullptr;
  Append("Stopped\n");
  m_bStarted = false;
}

void CServerManagerPageLogic::DropClients() {
  // Each deletion closes its connection.
  m_Clients.clear();
}

WORKITEM* CServerManagerPageLogic::CurrentWork() {
  if (m_Immediate.type.kind != WORK_NONE) return &m_Immediate;
  return m_pCursor;
}

// Ends the running work: the immediate slot is emptied, while a listed work is marked done and the
// cursor moves to the next undone one after it. Earlier undone works are not revisited here.
void CServerManagerPageLogic::FinishWork() {
  if (m_Immediate.type.kind != WORK_NONE && m_pRunning == &m_Immediate) {
    m_Immediate = WORKITEM();
  } else if (m_pCursor) {
    m_pCursor->done = true;
    WORKITEM* next = nullptr;
    bool after = false;
    for (auto& w : m_Works) {
      if (after && !w->done) {
        next = w.get();
        break;
      }
      if (w.get() == m_pCursor) after = true;
    }
    m_pCursor = next;
  }
  DropClients();
  m_pRunning = nullptr;
  m_nStep = STEP_CONNECT;
}

void CServerManagerPageLogic::OnTimer() {
  if (!m_bStarted) return;
  WORKITEM* work = CurrentWork();
  if (work == nullptr) return;
  // Only the current work's time is tested, so a later entry with an earlier due time waits behind
  // it.
  if (m_Now() < work->due) return;
  if (work != m_pRunning && m_nStep != STEP_CONNECT) {
    // An immediate work came in between the steps of another: that one
    // starts over later rather than lending its clients to this one.
    DropClients();
    m_nStep = STEP_CONNECT;
  }
  switch (m_nStep) {
    case STEP_CONNECT: {
      // Done once per work and not on a retry, so servers that refused the login stay excluded.
      if (work != m_pRunning) {
        // Set before the level test, since FinishWork compares m_pRunning with the immediate slot
        // to know which work to end.
        m_pRunning = work;
        m_Excluded.assign(work->servers.size(), false);
        // The level may have dropped since the work was entered, so it is asked again before
        // connecting.
        if (work->type.kind == WORK_SHUTDOWN && (!m_Level || m_Level() < kShutdownLevel)) {
          Append("Shutdown needs the Editor level or above: the work is skipped.\n");
          FinishWork();
          return;
        }
      }
      // On a retry this also closes clients that had logged in; the group connects afresh.
      DropClients();
      // One place per server, in the same order, because the check step uses the index for both.
      // Excluded servers keep a null.
      m_Clients.resize(work->servers.size());
      for (size_t i = 0; i < work->servers.size(); ++i) {
        if (m_Excluded[i]) continue;
        auto client = std::make_unique<CRemoteClient>();
        client->Connect(this, work->servers[i].ip, work->servers[i].port, m_dwConnectTimeout);
        m_Clients[i] = std::move(client);
      }
      m_dwConnectStart = platform::GetTickCount();
      m_nStep = STEP_LOGIN;
      break;
    }
    case STEP_LOGIN: {
      std::string acc = platform::Utf8ToCp949(account);
      std::string pwd = platform::Utf8ToCp949(password);
      for (auto& c : m_Clients)
        if (c) c->Login(acc.c_str(), pwd.c_str());
      // Overwrites only the converted copy; the password member is needed again if the work goes
      // back to connecting.
      std::fill(pwd.begin(), pwd.end(), '\0');
      m_nStep = STEP_CHECK;
      break;
    }
    // Performs only when no client is waiting or missing. If A is logged in, B refused and C out
    // of time, B is excluded and A and C connect again.
    case STEP_CHECK: {
      bool waiting = false, missing = false, any = false;
      // The time runs from the connect step, so connecting and logging in share one timeout.
      bool inTime = !platform::TickElapsed(platform::GetTickCount(), m_dwConnectStart, m_dwConnectTimeout);
      for (size_t i = 0; i < m_Clients.size(); ++i) {
        CRemoteClient* c = m_Clients[i].get();
        if (c == nullptr) continue;
        if (c->IsRefused()) {
          // Asking again would be refused again: the server leaves this work.
          m_Excluded[i] = true;
          const char* name = work->servers[i].name[0] == '@' ? work->servers[i].name + 1 : work->servers[i].name;
          Append("Login refused by " + ToUtf8(name) + " (" + work->servers[i].ip + "): the work goes on without it.\n");
          m_Clients[i].reset();
          continue;
        }
        any = true;
        if (c->IsLoggedIn()) continue;
        // A client that finished without a login is missing at once, without waiting for the
        // timeout.
        if (!c->IsFinished() && inTime)
          waiting = true;
        else
          missing = true;
      }
      if (!any) {
        Append("No server of the work took the login: the work ends.\n");
        m_nStep = STEP_FINISH;
        break;
      }
      if (waiting) break;  // replies under way: look again at the next tick
      m_nStep = missing ? STEP_CONNECT : STEP_PERFORM;
      break;
    }
    // Reached with the non-null clients logged in at the last check. A shutdown sends its
    // announcement before the command itself.
    case STEP_PERFORM: {
      for (auto& c : m_Clients) {
        if (!c) continue;
        switch (work->type.kind) {
          case WORK_MENT: c->SendMent(work->data); break;
          case WORK_ALLOW_PK:
            c->SetPKMode(1);
            c->SendMent("Set PVP mode right now");
            break;
          case WORK_DISALLOW_PK:
            c->SetPKMode(0);
            c->SendMent("Set NonPVP mode.");
            break;
          case WORK_SCENARIO:
            c->SendScenario(work->data, sizeof work->data);
            Append("Send scenario action.\n");
            break;
          case WORK_SHUTDOWN:
            c->SendMent("Set shutdown server.");
            c->Shutdown();
            break;
          case WORK_LISTEN:
            c->Listen();
            Append("Listen.\n");
            break;
          default: break;
        }
      }
      m_nStep = STEP_FINISH;
      break;
    }
    case STEP_FINISH:
    default: FinishWork(); break;
  }
}

void CServerManagerPageLogic::PumpSockets() {
  if (m_bPumping) return;
  m_bPumping = true;
  for (auto& c : m_Clients)
    if (c) c->Poll();
  m_Debug.Poll(*this);
  std::vector<std::string> boxes;
  boxes.swap(m_PassBoxes);
  for (const std::string& text : boxes) m_Prompt.MessageBox(text, "Notice", BUTTONS_OK);
  m_bPumping = false;
}

void CServerManagerPageLogic::BoxAfterPass(std::string text) {
  if (!m_bPumping) {
    m_Prompt.MessageBox(text, "Notice", BUTTONS_OK);
    return;
  }
  m_PassBoxes.push_back(std::move(text));
}

void CServerManagerPageLogic::RemoteLog(const std::string& text) { Append(ToUtf8(text)); }

void CServerManagerPageLogic::OnRemoteDebug(int server) {
  if (!RemoteDebugVisible()) {
    m_Prompt.MessageBox("Remote debug needs the Editor level or above.", "Error", BUTTONS_OK);
    return;
  }
  // Closed before the index is tested, so a wrong server number still ends the old session.
  CloseRemoteDebug();
  if (server < 0 || server >= static_cast<int>(m_Entries.size())) return;
  const SERVERLIST& e = m_Entries[static_cast<size_t>(server)];
  // Kept because the failure messages name the server after this call has returned.
  m_DebugServer = e.ip;
  if (!m_Debug.Connect(e.ip, m_wDebugPort, m_dwConnectTimeout))
    Append("Remote debug: cannot connect to " + m_DebugServer + ".\n");
}

void CServerManagerPageLogic::CloseRemoteDebug() {
  m_Debug.Close();
  m_DebugCarry.clear();
}

void CServerManagerPageLogic::OnDebugConnected() { BoxAfterPass("Connected."); }

void CServerManagerPageLogic::OnDebugConnectFailed(int winsockCode) {
  char line[128];
  std::snprintf(line, sizeof line, "Remote debug: connecting to %s:%u failed (%d).\n", m_DebugServer.c_str(),
                static_cast<unsigned>(m_wDebugPort), winsockCode);
  Append(line);
  BoxAfterPass("Cannot connect to the remote debug port of " + m_DebugServer + ".");
}

// Walks from the start, as a trail byte can only be told from a lead byte by its position. If a
// read ends in B0, that byte is carried over and joined with A1 from the next one.
void CServerManagerPageLogic::OnDebugText(std::string_view bytes) {
  std::string text = m_DebugCarry;
  text.append(bytes);
  m_DebugCarry.clear();
  // A double-byte character cut between two reads waits for its second byte.
  size_t i = 0;
  while (i < text.size()) {
    if (platform::IsCp949Lead(static_cast<unsigned char>(text[i]))) {
      if (i + 1 >= text.size()) {
        m_DebugCarry = text.substr(i);
        text.resize(i);
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  if (!text.empty()) Append(ToUtf8(text));
}

// A lead byte still waiting can get no second half now, and it must not join the text of a later
// session.
void CServerManagerPageLogic::OnDebugClosed() {
  m_DebugCarry.clear();
  Append("Remote debug Disconnected.\n");
}

}  // namespace mendrel::pages
