// One scenario engine: runs a compiled script one row per tick, with 100 named
// handles as its variables, delays, calls and returns, armed event handles and
// a queue of jumps posted by events. World actions go through DoAction, which
// here is the simulator the scenario page dry-runs scripts against; a host
// overrides it.
//
// Threads: not thread-safe. The manager ticks its engines on its own thread
// under its lock, and every page operation on an engine takes the same lock
// (CScenarioManager). Output goes to the owner module as codes 1002 (a line)
// and 1001 (the NPC-dead question, whose answer comes back).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "common/Functions.h"
#include "common/LinkedList.h"
#include "common/Queue.h"
#include "common/Stack.h"
#include "mendrel/base/Module.h"
#include "mendrel/base/Queue.h"
#include "mendrel/scenario/ScenarioActions.h"
#include "mendrel/scenario/ScenarioEnvironment.h"
#include "mendrel/scenario/ScenarioKeys.h"
#include "mendrel/scenario/ScenarioRow.h"
#include "mendrel/scenario/ScenarioTables.h"

namespace mendrel {

constexpr int kScenarioHandleCount = 100;
constexpr int kScenarioHandleNameSize = 32;
constexpr int kScenarioWatchCount = 20;
constexpr int kScenarioJumpQueueSize = 100;  // jumps waiting to run
constexpr int kScenarioCallStackSize = 100;
constexpr int kScenarioHostEventQueueSize = 100;
constexpr uint32_t kScenarioTokenQueueSize = 8192;
constexpr int kScenarioExpressionStackSize = 100;  // operators, and values
// Block nesting the compiler follows; deeper scripts are refused rather than
// risking the stack on a crafted file.
constexpr int kScenarioMaxBlockDepth = 256;

// Codes the engine sends to its owner.
enum ScenarioOutputCode : uint32_t {
  SCENARIO_OUTPUT_QUESTION = 1001,  // is the NPC dead? text = current argument
  SCENARIO_OUTPUT_LINE = 1002,      // one output line
};

// Module messages of the engine beyond the tree's own.
enum ScenarioModuleMessage : int {
  SCENARIO_MSG_HOST_QUERY = 4,     // first: SCENARIO_QUERY*
  SCENARIO_MSG_HOST_EVENT = 1003,  // first: const SCENARIO_EVENT*
};

// Results of ExecuteCommand.
enum ScenarioResult : int {
  SCENARIO_DONE = 0,
  SCENARIO_WAIT = 1,  // run the row again at the next tick
  SCENARIO_PARSE_FAILED = 2,
  SCENARIO_NO_HANDLE = 3,
  SCENARIO_NO_COMMAND = 4,
};

enum ScenarioMode : uint32_t {
  SCENARIO_MODE_CHECK_PARSING = 1,
};

enum ScenarioTargetKind : int32_t {
  TARGET_EVERYONE = 0,
  TARGET_NPC = 1,
  TARGET_CHARACTER = 2,
  TARGET_PARTY = 3,
  TARGET_ZONE = 4,
};

// One named handle: a variable, and the state of the event command that armed
// it. Freeing clears all of it.
struct SCENARIO_HANDLE {
  int32_t used;
  char name[kScenarioHandleNameSize];
  int32_t eventCode;  // command code of the event command that armed it; 0 none
  int32_t object;     // host object: NPC, character, party or zone
  int32_t first;
  int32_t second;
  int32_t value;  // the handle's variable
  int32_t third;
  uint64_t nextCheck;               // tick of the next periodic check
  char label[256];                  // the "then" label, or the text of "NpcSayE"
  int32_t x, y, z;                  // point stored by "NpcInfo" ... result
  int32_t targetKind;               // ScenarioTargetKind
  const SCENARIO_COMMAND* command;  // the command that armed it
  // Ticks are 64 bits wide; the timers keep theirs here rather than in the
  // 32-bit parameters.
  uint64_t startTick;  // "SetTimer" and "TimeLimitE": when it began
  uint64_t endTick;    // "TimeLimitE": when it runs out
};

// A host question (module message 4), answered at once through *answer.
struct SCENARIO_QUERY {
  int32_t kind;  // matched against the param of the handle's command
  int32_t a;
  int32_t b;
  int32_t object;
  int32_t zone;
  char spare[12];
  int32_t* answer;
};

#pragma pack(push, 1)
// A queued host event (module message 1003).
struct SCENARIO_EVENT {
  int32_t kind;       // 0
  int32_t values[4];  // 4
  char spare[8];      // 20
};
#pragma pack(pop)
static_assert(sizeof(SCENARIO_EVENT) == 28, "SCENARIO_EVENT is 28 bytes");

struct SCENARIO_WATCH {
  int32_t used;
  int32_t kind;
  int32_t mask;  // bit 1 tests values[0], 2 values[1], 4 values[2], 8 values[3]
  int32_t values[4];
  char label[256];
};

#pragma pack(push, 1)
// One posted jump.
struct SCENARIO_JUMP {
  int32_t sequence;  // 0
  int32_t command;   // 4
  char label[256];   // 8
  char spare[4];     // 264
};
#pragma pack(pop)
static_assert(sizeof(SCENARIO_JUMP) == 268, "SCENARIO_JUMP is 268 bytes");

class CScenario : public CModule {
 public:
  CScenario();
  ~CScenario() override;

  // The clock and random source; the system ones until set. Not owned.
  void SetEnvironment(IScenarioClock* clock, IScenarioRandom* random);
  IScenarioClock& Clock() { return *m_pClock; }
  IScenarioRandom& Random() { return *m_pRandom; }

  // ---- loading
  // Copies every whole 264-byte row (a trailing partial row is ignored),
  // compiles the script, resets and runs it. False when memory runs out or
  // the blocks do not compile (a line names the row); the script is then not
  // loaded and the engine stays stopped.
  bool LoadScript(const void* rows, uint32_t length);
  // Appends one source row, its argument lower-cased (ASCII only; double-byte
  // characters copied unchanged) and cut to 255 bytes.
  bool LoadRow(int32_t sequence, int32_t command, const char* argument);
  // Stops, frees both row lists and every handle, empties the jump queue.
  void Unload();
  // Stops, clears the queues and stacks, frees every handle, puts the cursor
  // on the first compiled row and runs.
  void Reset();
  void SetMode(uint32_t flags) { m_dwMode = flags; }
  bool TestMode(uint32_t bits) const { return (m_dwMode & bits) != 0; }
  uint32_t GetMode() const { return m_dwMode; }
  // The page's Next button: the pending "Delay" ends at the next tick.
  void SkipDelay() { m_bSkipDelay = true; }
  bool IsLoaded() const { return m_bLoaded; }
  bool HasSourceRows() { return m_SourceRows.GetCurrentCount() > 0; }

  // ---- running
  void Step();
  // Tokenizes, converts and evaluates; variables are the handles. A fault
  // (division by zero, an operator without operands, ...) prints the parse
  // failure line and yields 0.
  int32_t Evaluate(const char* text);
  // Whether the last Evaluate faulted.
  bool EvaluateFailed() const { return m_bEvalFault; }
  bool CompileCondition(const char* opWord, const char* valueWord, CONTROL_COMMAND* out);
  // "%d,%d,%d"; false (point untouched) unless all three numbers are read.
  static bool ParsePoint(const char* text, SCENARIO_POINT& point);
  int ExecuteCommand();
  // The host hook; the simulator here. object and value are pointer-wide so
  // that they can carry records.
  virtual int32_t DoAction(int32_t action, intptr_t object, intptr_t value, void* data, void* out);

  // ---- handles
  // First slot whose name equals, used or not (so "" finds a free slot).
  SCENARIO_HANDLE* FindHandle(const char* name);
  // First used slot whose name equals; what commands mean by an existing handle.
  SCENARIO_HANDLE* FindUsedHandle(const char* name);
  bool AllocHandle(const char* name);
  // Frees the handles of that name, or every handle for "all" or null.
  bool FreeHandle(const char* name);
  SCENARIO_HANDLE* GetHandle(int index) {
    return index >= 0 && index < kScenarioHandleCount ? &m_Handles[index] : nullptr;
  }
  SCENARIO_WATCH* GetWatch(int index) { return index >= 0 && index < kScenarioWatchCount ? &m_Watch[index] : nullptr; }

  // ---- events
  void CheckEvents();
  bool OnServerEvent(SCENARIO_QUERY* query);
  bool QueueHostEvent(const SCENARIO_EVENT* event);
  bool ProcessHostEvents();
  bool SendDataTo(int32_t targetKind, int32_t object, int32_t dataKind, int32_t value);
  // Queues a row to run at the next step; a full queue is reported.
  bool PostJump(int32_t sequence, int32_t command, const char* label);

  // ---- lookups that print a missing key
  int32_t FindKey(const KEY_LIST* list, const char* word);
  int32_t FindDataKind(const char* word) { return FindKey(DataKindKeyList, word); }
  int32_t FindInfo(const char* word) { return FindKey(InfoKeyList, word); }
  int32_t FindSwitch(const char* word) { return FindKey(SwitchKeyList, word); }

  // One output line (at most 255 bytes) to the owner; nothing without one.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ---- inspection (page and tests)
  // The row the cursor names, or null when the script has ended.
  const COMPILED_ROW* CurrentRow();
  int CompiledCount() { return m_CompiledRows.GetCurrentCount(); }
  const COMPILED_ROW* CompiledRow(int index) { return static_cast<const COMPILED_ROW*>(m_CompiledRows.GetAt(index)); }
  const SCENARIO_COMMAND* CurrentCommand() const { return m_pCurCommand; }
  const char* CurrentArgument() const { return m_szCurArgument; }
  bool DelayPending() const { return m_bDelayPending; }
  int CallDepth() const { return m_nCallDepth; }

 protected:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override;
  // Sends a code and text to the owner and returns its answer (0 without one).
  int Output(uint32_t code, const char* text);

 private:
  // compiler
  bool Compile();
  const SCENARIO_ROW* NextSourceRow();
  const SCENARIO_ROW* CompileBlock(int depth);
  void CompileIf(const SCENARIO_ROW* row, int depth);
  void CompileWhile(const SCENARIO_ROW* row, int depth);
  bool AddCompiledRow(int32_t sequence, int32_t command, const char* argument, const char* label);
  void NewLabel(char* buffer, size_t size);
  void CompileError(int rowIndex, const char* format, const char* name);
  // expressions
  bool Tokenize(const char* text);
  bool ToPostfix();
  int32_t EvaluatePostfix();
  bool PushToken(uint8_t type, int32_t number, const void* data, uint16_t length);
  // stepping
  void ExecuteControl(const COMPILED_ROW* row);
  void Trace(const COMPILED_ROW* row);
  void Advance();
  void SeqGoto(const char* target);
  // fromCursorRow: the row at the cursor makes the call, so the way back is
  // the row after it; otherwise (events) it is the cursor's row itself.
  void SeqCall(const char* target, bool fromCursorRow = false);
  void Return();
  void Delay(const char* argument);
  bool JumpToLabel(const char* target);
  void FreeSlot(SCENARIO_HANDLE& handle);
  void ClearRunFields();
  void FreeRows();
  // commands: one handler each, dispatched through ScenarioCommandTable
  struct CommandRun;
  int ExecuteCommandCode(int32_t code, SCENARIO_HANDLE* handle, const char* rest);

  IScenarioClock* m_pClock;
  IScenarioRandom* m_pRandom;

  CLinkedList m_SourceRows;  // SCENARIO_ROW*, owned
  LISTPOS m_posSource;       // the compiler's walk
  int m_nSourceIndex;
  bool m_bCompileError;
  CLinkedList m_CompiledRows;  // COMPILED_ROW*, owned
  LISTPOS m_posCursor;         // row to run next; 0 when the script has ended

  SCENARIO_HANDLE m_Handles[kScenarioHandleCount];
  SCENARIO_WATCH m_Watch[kScenarioWatchCount];

  bool m_bDelayPending;
  uint64_t m_qwDelayDue;
  bool m_bSkipDelay;

  const SCENARIO_COMMAND* m_pCurCommand;
  char m_szCurArgument[256];
  uint32_t m_dwMode;
  bool m_bLoaded;
  bool m_bTrace;

  CQueue2 m_JumpQueue;   // SCENARIO_JUMP
  CQueue2 m_HostEvents;  // SCENARIO_EVENT
  CStack2 m_CallStack;   // LISTPOS
  int m_nCallDepth;
  mendrel::CQueue3 m_Tokens;
  int m_nLabelCounter;
  bool m_bEvalFault;
};

}  // namespace mendrel
