// The engine's life cycle, its step and the handles.
#include "mendrel/scenario/Scenario.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ScenarioText.h"
#include "platform/Text.h"

namespace mendrel {

namespace {
// A null source is copied as the empty text.
void CopyText(char* dst, size_t size, const char* src) { platform::CopyCp949(dst, size, src ? src : ""); }
}  // namespace

// Starts with no rows, no mode and zeroed handle slots, which is what marks a slot as free. The
// jump and host event queues get their size in Reset, which both LoadScript and the plug-in
// message run before a script can step.
CScenario::CScenario()
    : m_pClock(&SystemScenarioClock()),
      m_pRandom(&SystemScenarioRandom()),
      m_posSource(0),
      m_nSourceIndex(-1),
      m_bCompileError(false),
      m_posCursor(0),
      m_bDelayPending(false),
      m_qwDelayDue(0),
      m_bSkipDelay(false),
      m_pCurCommand(nullptr),
      m_dwMode(0),
      m_bLoaded(false),
      m_bTrace(true),
      m_nCallDepth(0),
      m_nLabelCounter(0),
      m_bEvalFault(false) {
  std::memset(m_Handles, 0, sizeof(m_Handles));
  std::memset(m_Watch, 0, sizeof(m_Watch));
  m_szCurArgument[0] = 0;
  m_SourceRows.Initialize(0, sizeof(SCENARIO_ROW));
  m_CompiledRows.Initialize(0, sizeof(COMPILED_ROW));
  m_Tokens.Initialize(kScenarioTokenQueueSize);
}

// Frees the rows only. Giving the handles back to the host is the work of Unload, which has to
// come earlier.
CScenario::~CScenario() { FreeRows(); }

// Null selects the system source. The engine keeps bare pointers and never deletes them, so both
// objects must outlive it.
void CScenario::SetEnvironment(IScenarioClock* clock, IScenarioRandom* random) {
  m_pClock = clock ? clock : &SystemScenarioClock();
  m_pRandom = random ? random : &SystemScenarioRandom();
}

// ------------------------------------------------------------------ loading

void CScenario::FreeRows() {
  // The lists hold bare pointers, so each row is deleted as the type it was created with before
  // Clear drops the entries. Every saved position is then reset, because the cursor and source
  // positions would point into freed rows.
  LISTPOS pos = m_SourceRows.GetFirstItem();
  while (void* item = m_SourceRows.GetNextItem(pos)) delete static_cast<SCENARIO_ROW*>(item);
  m_SourceRows.Clear();
  pos = m_CompiledRows.GetFirstItem();
  while (void* item = m_CompiledRows.GetNextItem(pos)) delete static_cast<COMPILED_ROW*>(item);
  m_CompiledRows.Clear();
  m_posCursor = 0;
  m_posSource = 0;
  // The call stack holds positions in the rows just freed: a "return" asked
  // for later must not land on one of them.
  m_CallStack.Initialize(kScenarioCallStackSize, sizeof(LISTPOS));
  m_nCallDepth = 0;
}

bool CScenario::LoadRow(int32_t sequence, int32_t command, const char* argument) {
  SCENARIO_ROW* row = new (std::nothrow) SCENARIO_ROW;
  if (row == nullptr) return false;
  std::memset(row, 0, sizeof(*row));
  row->sequence = sequence;
  row->command = command;
  // A file's argument need not be terminated: read at most its 256 bytes,
  // keep 255, and never split a double-byte character.
  size_t length = argument ? strnlen(argument, sizeof(row->argument)) : 0;
  length = platform::Cp949CutLength(argument ? argument : "", length, sizeof(row->argument) - 1);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(argument[i]);
    // The second byte of a code page 949 character can lie in the range of A to Z, so the pair is
    // copied unchanged. The bytes B0 41 stay as they are, while a lone 41 ("A") becomes 61 ("a").
    if (c >= 0x80 && i + 1 < length) {
      row->argument[i] = static_cast<char>(c);
      row->argument[i + 1] = argument[i + 1];
      ++i;
    } else {
      row->argument[i] = static_cast<char>(platform::LowerAscii(c));
    }
  }
  if (!m_SourceRows.AddList(row)) {
    delete row;
    return false;
  }
  return true;
}

bool CScenario::LoadScript(const void* rows, uint32_t length) {
  Stop();
  FreeRows();
  m_bLoaded = false;
  const auto* bytes = static_cast<const uint8_t*>(rows);
  bool ok = true;
  // Whole rows only: a length of 600 gives two rows (528 bytes), and the last 72 bytes are
  // ignored. A null buffer gives no rows.
  for (uint32_t off = 0; bytes != nullptr && off + sizeof(SCENARIO_ROW) <= length; off += sizeof(SCENARIO_ROW)) {
    SCENARIO_ROW row;
    std::memcpy(&row, bytes + off, sizeof(row));
    if (!LoadRow(row.sequence, row.command, row.argument)) {
      ok = false;
      break;
    }
  }
  m_nLabelCounter = 0;
  m_bTrace = true;  // a row left waiting by the last script must not hide the first trace
  // Compiling comes before Reset, because Reset puts the cursor at the start of the compiled list.
  // After a failed compile no rows are kept and the engine stays unloaded.
  if (!Compile()) {
    FreeRows();
    Stop();
    return false;
  }
  Reset();
  Start();
  m_bLoaded = true;
  return ok;
}

void CScenario::Unload() {
  Stop();
  FreeRows();
  FreeHandle(nullptr);
  m_JumpQueue.ClearAll();
  m_HostEvents.ClearAll();
  m_bLoaded = false;
  m_bDelayPending = false;
  m_qwDelayDue = 0;
}

// Returns the script to its start without loading it again: pending calls, jumps and host events
// are dropped and all handles are freed, which also destroys their NPCs. The rows survive, so Step
// may call this while it still holds a pointer to one.
void CScenario::Reset() {
  Stop();
  m_pCurCommand = nullptr;
  m_szCurArgument[0] = 0;
  m_CallStack.Initialize(kScenarioCallStackSize, sizeof(LISTPOS));
  m_nCallDepth = 0;
  m_JumpQueue.Destroy();
  m_JumpQueue.Initialize(kScenarioJumpQueueSize + 1, sizeof(SCENARIO_JUMP));
  m_HostEvents.Destroy();
  m_HostEvents.Initialize(kScenarioHostEventQueueSize + 1, sizeof(SCENARIO_EVENT));
  FreeHandle(nullptr);
  m_bTrace = true;
  m_posCursor = m_CompiledRows.GetFirstItem();
  if (m_posCursor != 0 && m_CompiledRows.GetNextItem(m_posCursor) == nullptr) m_posCursor = 0;
  Start();
}

// Zeroes the handles without telling the host and drops the owner, after which Print and Output do
// nothing.
void CScenario::ClearRunFields() {
  m_posCursor = 0;
  m_bDelayPending = false;
  m_qwDelayDue = 0;
  m_bSkipDelay = false;
  for (SCENARIO_HANDLE& h : m_Handles) std::memset(&h, 0, sizeof(h));
  m_dwMode = 0;
  m_pCurCommand = nullptr;
  m_szCurArgument[0] = 0;
  m_bTrace = true;
  SetOwner(nullptr);
}

int CScenario::ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  switch (message) {
    case MODULE_TICK:
      // A paused engine or a host that is not ready skips the whole tick, events included. Events
      // are handled before Step, so a jump queued by them is taken in the same tick. Step handles
      // at most one row, so at 10 ms a tick 100 rows take about a second.
      if (!IsPause() && DoAction(ACTION_HOST_READY, 0, 0, nullptr, nullptr) != 0) {
        CheckEvents();
        ProcessHostEvents();
        Step();
      }
      return 1;
    case SCENARIO_MSG_HOST_QUERY:
      if (first != 0) OnServerEvent(reinterpret_cast<SCENARIO_QUERY*>(first));
      return 1;
    case MODULE_PLUGIN: Reset(); return 0;
    case MODULE_RELEASE:
      // Unload goes first because it frees the handles through FreeSlot, which notifies the host.
      // ClearRunFields would wipe them silently.
      Unload();
      ClearRunFields();
      return 0;
    // An event is only queued here and waits for a tick that runs, whereas a query is handled at
    // once.
    case SCENARIO_MSG_HOST_EVENT:
      if (first != 0) QueueHostEvent(reinterpret_cast<const SCENARIO_EVENT*>(first));
      return 1;
    default: return 1;
  }
}

// ------------------------------------------------------------------ output

int CScenario::Output(uint32_t code, const char* text) {
  CModule* owner = GetOwner();
  if (owner == nullptr) return 0;
  return owner->SendMessageA(static_cast<int>(code), reinterpret_cast<uintptr_t>(text), 0, this);
}

void CScenario::Print(const char* format, ...) {
  if (GetOwner() == nullptr) return;
  char line[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the full text would have had. For 300 bytes, length becomes 255,
  // and the cut below may take one more byte so that no half character is left at the end.
  size_t length = static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
  line[platform::Cp949CutLength(line, length, sizeof(line) - 1)] = 0;
  Output(SCENARIO_OUTPUT_LINE, line);
}

// A miss is only reported; the script is not paused here, and the caller has to deal with the -1.
int32_t CScenario::FindKey(const KEY_LIST* list, const char* word) {
  int32_t value = LookupKey(list, word);
  if (value == -1) {
    // The texts are the engine's own: no line end.
    if (word == nullptr)
      Print("Not found value of key. (NULL)");
    else
      Print("Not found value of key. (%s)", word);
  }
  return value;
}

// ------------------------------------------------------------------ stepping

const COMPILED_ROW* CScenario::CurrentRow() {
  // Cursor 0 means that the script has ended, and gives null.
  return m_posCursor ? static_cast<const COMPILED_ROW*>(m_CompiledRows.GetCurItem(m_posCursor)) : nullptr;
}

// Every move of the cursor ends the quiet re-run of a waiting row: the row it
// lands on is traced, and so becomes the current command, even when an event
// moved the cursor between two ticks.
void CScenario::Advance() {
  m_bTrace = true;
  // GetNextItem moves the cursor itself; null means that no row follows. A cursor already at 0
  // stays there, so an ended script does not start over.
  if (m_posCursor != 0 && m_CompiledRows.GetNextItem(m_posCursor) == nullptr) m_posCursor = 0;
}

// Runs one row: a queued jump if there is one, else the row at the cursor. A queued jump is turned
// into a temporary row, so both go through the same code, and the cursor moves only if that row
// moves it.
void CScenario::Step() {
  COMPILED_ROW queued;
  const COMPILED_ROW* row = nullptr;
  SCENARIO_JUMP jump;
  if (m_JumpQueue.Pull(&jump, sizeof(jump), 1)) {
    std::memset(&queued, 0, sizeof(queued));
    queued.sequence = jump.sequence;
    queued.command = jump.command;
    jump.label[sizeof(jump.label) - 1] = 0;
    CopyText(queued.argument, sizeof(queued.argument), jump.label);
    row = &queued;
  } else {
    row = CurrentRow();
  }
  if (row == nullptr) return;
  // Only a row that stands at the cursor calls from the cursor; a queued
  // call comes back to the cursor's row, whatever kind of row that is.
  const bool atCursor = row != &queued;

  // The cursor stays on the delay row until the due tick has passed or a skip is asked for. A
  // delay of 500 begun at tick 1000 is due at 1500 and ends at the first step that reads 1501 or
  // more. A queued goto or call is not held up, since its sequence differs.
  if (m_bDelayPending && row->sequence == SEQ_DELAY) {
    if (m_bSkipDelay || m_pClock->TickCount() > m_qwDelayDue) {
      m_bDelayPending = false;
      m_qwDelayDue = 0;
      m_bSkipDelay = false;
      Advance();
    }
    return;
  }

  // In this mode the walk goes down the list: jumps, ends, delays and control rows are passed
  // over, so rows on both sides of a condition are reached. Calls are still followed, and
  // sequences not handled here take the normal path below.
  if (TestMode(SCENARIO_MODE_CHECK_PARSING)) {
    switch (row->sequence) {
      case SEQ_SET:
        if (row->command == 30) {  // "SetTimer": walk into its label once
          char label[256] = "";
          ParsingArgument(row->argument, "then", label, sizeof(label));
          // Called from behind the timer row, so that the label's "Return"
          // comes back after it instead of into it again.
          SeqCall(label, atCursor);
          return;
        }
        break;
      case SEQ_HOME:
      case SEQ_GOTO:
      case SEQ_END:
      case SEQ_DELAY:
      case SEQ_CONTROL: Advance(); return;
      case SEQ_CALL: SeqCall(row->argument, atCursor); return;
      case SEQ_RETURN: {
        LISTPOS pos = 0;
        if (m_nCallDepth > 0 && m_CallStack.Pop(&pos, sizeof(pos))) {
          --m_nCallDepth;
          m_posCursor = pos;
          m_bTrace = true;
        } else {
          // A "Return" outside a call would normally end the script; here the walk goes on to the
          // rows behind it.
          Advance();
        }
        return;
      }
      default: break;
    }
  }

  if (row->sequence == SEQ_CONTROL) {
    ExecuteControl(row);
    return;
  }

  // Trace does more than print: it sets the current command and argument, and ExecuteCommand is
  // given no row. When a waiting row is run again, Trace is skipped and those fields still hold
  // the values of the first pass.
  if (m_bTrace) Trace(row);
  // Set before the switch, so that the waiting case below can clear it for the next tick.
  m_bTrace = true;

  switch (row->sequence) {
    case SEQ_SET: {
      int result = ExecuteCommand();
      switch (result) {
        case SCENARIO_DONE: Advance(); break;
        case SCENARIO_WAIT: m_bTrace = false; break;
        // On this and the other failures the cursor stays put, so the same row is tried again when
        // the pause ends.
        case SCENARIO_PARSE_FAILED:
          Print("Pasing Failed : %s\n", row->argument);
          Pause();
          break;
        case SCENARIO_NO_HANDLE:
          Print("Not found handle : %s\n", row->argument);
          Pause();
          break;
        case SCENARIO_NO_COMMAND:
          Print("Not found command : %s\n", row->argument);
          Pause();
          break;
        default:
          Print("??: %s\n", row->argument);
          Pause();
          break;
      }
      break;
    }
    case SEQ_HOME: Reset(); break;
    case SEQ_LABEL:
    case SEQ_NOTHING: Advance(); break;
    case SEQ_GOTO: SeqGoto(row->argument); break;
    // Only the cursor ends. Ticks still handle events, and a queued jump can bring the script back
    // to a label.
    case SEQ_END: m_posCursor = 0; break;
    case SEQ_DELAY: Delay(row->argument); break;
    case SEQ_HANDLE:
      if (!AllocHandle(row->argument)) {
        Print("FatalError: Handle is full %s\n", row->argument);
        Pause();
      }
      // The cursor moves on even after a failure, so a resumed script continues behind this row.
      Advance();
      break;
    case SEQ_FREE:
      if (!FreeHandle(row->argument)) Print("FreeHandle: Not found handle %s\n", row->argument);
      Advance();
      break;
    case SEQ_PAUSE:
      Pause();
      // The cursor has to leave the row, or resuming would pause on it again.
      Advance();
      break;
    case SEQ_CALL: SeqCall(row->argument, atCursor); break;
    case SEQ_RETURN: Return(); break;
    default:
      Print("Not defined sequence: %d\n", row->sequence);
      Pause();
      break;
  }
}

void CScenario::Trace(const COMPILED_ROW* row) {
  const SEQ_KEYWORD* keyword = FindSequenceKeyword(row->sequence);
  if (keyword != nullptr) {
    switch (keyword->kind) {
      case SEQ_KIND_NONE: Print("%s\n", keyword->name); break;
      case SEQ_KIND_ARGUMENT: Print("%s Arg: %s\n", keyword->name, row->argument); break;
      case SEQ_KIND_COMMAND_ARG: Print("%s Cmd: %d Arg: %s\n", keyword->name, row->command, row->argument); break;
      default: break;
    }
  }
  if (row->sequence == SEQ_SET) {
    // Becomes null for a code that the command table does not hold.
    m_pCurCommand = FindScenarioCommand(row->command);
    CopyText(m_szCurArgument, sizeof(m_szCurArgument), row->argument);
  }
}

// Searches from the top, so the first of two equal labels wins. The comparison is exact, which
// works because arguments are lower-cased at load. When nothing matches, the cursor is left alone.
bool CScenario::JumpToLabel(const char* target) {
  LISTPOS pos = m_CompiledRows.GetFirstItem();
  while (const auto* row = static_cast<const COMPILED_ROW*>(m_CompiledRows.GetNextItem(pos))) {
    if (row->sequence == SEQ_LABEL && std::strcmp(row->argument, target) == 0) {
      m_posCursor = pos;
      m_bTrace = true;
      return true;
    }
  }
  return false;
}

// The three reserved words are tested before the labels, so a label with one of those names cannot
// be reached from here.
void CScenario::SeqGoto(const char* target) {
  if (std::strcmp(target, "next") == 0) {
    Advance();
  } else if (std::strcmp(target, "home") == 0) {
    Reset();
  } else if (std::strcmp(target, "return") == 0) {
    Return();
  } else if (!JumpToLabel(target)) {
    Print("SeqGoto: Not found label %s", target);
    Pause();
  }
}

// Reserved words act as a plain goto and save no return position. Otherwise the position to come
// back to is pushed before the jump.
void CScenario::SeqCall(const char* target, bool fromCursorRow) {
  if (std::strcmp(target, "next") == 0 || std::strcmp(target, "home") == 0 || std::strcmp(target, "return") == 0) {
    SeqGoto(target);
    return;
  }
  // A call without a way back would lose its "Return"; stop on the row instead.
  if (m_nCallDepth >= kScenarioCallStackSize) {
    Print("SeqCall: Call stack is full %s\n", target);
    Pause();
    return;
  }
  // Advancing first saves the row behind the call: a call in row 5 returns to row 6. A queued call
  // that finds the cursor on row 8 returns to row 8 itself. A call in the last row saves 0, so its
  // "Return" ends the script.
  if (fromCursorRow) Advance();
  LISTPOS pos = m_posCursor;
  // The depth counts successful pushes only, because Return relies on it to tell whether there is
  // anything to pop.
  if (m_CallStack.Push(&pos, sizeof(pos))) ++m_nCallDepth;
  if (!JumpToLabel(target)) {
    Print("SeqCall: Not found label %s", target);
    Pause();
  }
}

void CScenario::Return() {
  m_bTrace = true;
  LISTPOS pos = 0;
  if (m_nCallDepth > 0 && m_CallStack.Pop(&pos, sizeof(pos))) {
    --m_nCallDepth;
    m_posCursor = pos;
  } else {
    // A return without a call ends the script.
    m_posCursor = 0;
  }
}

// A handle with this name takes precedence over reading the argument as a number. This only starts
// the wait; Step moves the cursor when it is over.
void CScenario::Delay(const char* argument) {
  int64_t ms;
  if (SCENARIO_HANDLE* h = FindUsedHandle(argument))
    ms = h->value;
  else
    ms = ReadInt(argument);
  // A negative wait would wrap the 64-bit due tick into the far future.
  if (ms < 0) ms = 0;
  m_qwDelayDue = m_pClock->TickCount() + static_cast<uint64_t>(ms);
  m_bDelayPending = true;
}

// Leaves a jump for Step, which takes one per tick ahead of the cursor's row. The label is copied,
// so the caller's text need not last. When the queue is full the jump is dropped and the answer is
// false.
bool CScenario::PostJump(int32_t sequence, int32_t command, const char* label) {
  SCENARIO_JUMP jump;
  std::memset(&jump, 0, sizeof(jump));
  jump.sequence = sequence;
  jump.command = command;
  CopyText(jump.label, sizeof(jump.label), label);
  if (!m_JumpQueue.Push(&jump, sizeof(jump))) {
    Print("PostJump: Jump queue is full %s\n", jump.label);
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ handles

SCENARIO_HANDLE* CScenario::FindHandle(const char* name) {
  if (name == nullptr) return nullptr;
  for (SCENARIO_HANDLE& h : m_Handles)
    if (std::strcmp(h.name, name) == 0) return &h;
  return nullptr;
}

// Unlike FindHandle, this tests the used flag: a free slot is all zero, so its empty name would
// match an empty word.
SCENARIO_HANDLE* CScenario::FindUsedHandle(const char* name) {
  if (name == nullptr) return nullptr;
  for (SCENARIO_HANDLE& h : m_Handles)
    if (h.used && std::strcmp(h.name, name) == 0) return &h;
  return nullptr;
}

// False for a null or overlong name, a name already taken and a full table. The length test also
// leaves room for the zero that strcpy writes.
bool CScenario::AllocHandle(const char* name) {
  if (name == nullptr || std::strlen(name) >= kScenarioHandleNameSize) return false;
  if (FindHandle(name) != nullptr) {
    Print("Already allocate handle : %s\n", name);
    return false;
  }
  for (SCENARIO_HANDLE& h : m_Handles) {
    if (!h.used) {
      std::memset(&h, 0, sizeof(h));
      h.used = 1;
      std::strcpy(h.name, name);
      return true;
    }
  }
  return false;
}

// The host is told before the slot is wiped, since the messages need its target and object.
// Handles armed with command 40 or 47 first send a closing event, and an NPC bound to the handle
// is destroyed with it.
void CScenario::FreeSlot(SCENARIO_HANDLE& h) {
  if (h.eventCode == 40) SendDataTo(h.targetKind, h.object, DATA_EVENT, 4);
  if (h.eventCode == 47) SendDataTo(h.targetKind, h.object, DATA_EVENT, 6);
  if (h.targetKind == TARGET_NPC) DoAction(ACTION_DESTROY_NPC, h.object, 0, nullptr, nullptr);
  std::memset(&h, 0, sizeof(h));
}

// Null and "all" both free every used handle. The result is false when nothing was freed.
bool CScenario::FreeHandle(const char* name) {
  bool all = name == nullptr || std::strcmp(name, "all") == 0;
  bool freed = false;
  for (SCENARIO_HANDLE& h : m_Handles) {
    if (!h.used) continue;
    if (!all && std::strcmp(h.name, name) != 0) continue;
    FreeSlot(h);
    freed = true;
  }
  return freed;
}

}  // namespace mendrel
