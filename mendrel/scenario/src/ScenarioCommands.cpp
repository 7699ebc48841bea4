// The commands of "Set" rows and the world-action simulator that answers them
// in the operator tool.
#include <climits>
#include <cstring>
#include <iterator>

#include "ScenarioText.h"
#include "mendrel/scenario/Scenario.h"
#include "platform/Text.h"

namespace mendrel {

namespace {

// Runs one scenario command row from its text argument and, for the operator tool, stands in for
// the game world the command acts on. ExecuteCommand finds and arms the handle a row names, then
// ExecuteCommandCode picks the handler by table position. The handler cuts the argument into
// words, writes its results into handles and passes world changes to DoAction. Handles are the
// state that outlives a row: one command stores an object, value or label there and a later one
// reads it. Everything in CommandRun lasts for a single command.
constexpr size_t kWord = 256;

// Walks the words of an argument.
class Words {
 public:
  // A null text is walked as an empty one, so the first Next returns false.
  explicit Words(const char* text) : m_at(text ? text : "") {}
  // The next word; false when none is left (out is then empty).
  bool Next(char* out) {
    // out must have room for kWord bytes, the size handed to AnyOneArg. It is emptied first, so a
    // handler that ignores the result still reads an empty word and not leftover bytes.
    out[0] = 0;
    if (m_at == nullptr) return false;
    // A null result from AnyOneArg ends the walk, and the later calls then stop at the null test.
    m_at = AnyOneArg(m_at, out, kWord);
    return out[0] != 0;
  }
  // False means either no word or a word that is not a number. The word is used up in both cases,
  // so the next call goes on behind it.
  bool NextInt(int32_t& value) {
    char word[kWord];
    return Next(word) && WordInt(word, value);
  }
  // What is left, leading white space skipped.
  const char* Rest() {
    // The returned pointer runs into the argument itself, not into a copy, so it lasts only as
    // long as that text.
    if (m_at == nullptr) return "";
    const char* q = m_at;
    SkipSpaces(&q);
    return q;
  }

 private:
  const char* m_at;
};

// The word after key anywhere in text; false when the key does not occur.
bool Option(const char* text, const char* key, char* out) {
  out[0] = 0;
  // The search covers the text it is given and not the place Words has reached, so options may
  // stand in any order and reading one uses up no word.
  return ParsingArgument(text, key, out, kWord) == 1;
}

// The number after key; def when the key does not occur or no number follows.
int32_t OptionInt(const char* text, const char* key, int32_t def) {
  char word[kWord];
  int32_t v;
  // A key followed by something that is not a number falls back to def without an error: "rd abc"
  // with def 0 gives 0, just as a missing "rd" does.
  if (Option(text, key, word) && WordInt(word, v)) return v;
  return def;
}

int32_t Pack16(int32_t low, int32_t high) {
  // The arithmetic is unsigned because shifting a negative or large signed value is not portable.
  // The mask keeps a negative low half from flooding the high one: low 3, high 2 gives 131075
  // (0x00020003), and low -1, high 0 gives 65535.
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

// The whole record is cleared, so name starts as an empty text. extra starts at -1, which stays
// when a command gives no "value" option.
SCENARIO_SEND MakeSend(int32_t kind, int32_t value) {
  SCENARIO_SEND s;
  std::memset(&s, 0, sizeof(s));
  s.kind = kind;
  s.value = value;
  s.extra = -1;
  return s;
}

// DoAction takes its records through integer parameters, so addresses travel as intptr_t. Most of
// these records are locals of a handler, so an address is good only until DoAction returns.
intptr_t Ref(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

bool CScenario::ParsePoint(const char* text, SCENARIO_POINT& point) {
  return ParsePointText(text, point.x, point.y, point.z);
}

// Works on the current row in m_pCurCommand and m_szCurArgument. The argument is copied to a local
// buffer, and the rest pointer given to the handler points into that copy, so no handler may keep
// it after returning.
int CScenario::ExecuteCommand() {
  const SCENARIO_COMMAND* command = m_pCurCommand;
  if (command == nullptr) return SCENARIO_NO_COMMAND;
  char argument[256];
  platform::CopyCp949(argument, sizeof(argument), m_szCurArgument);
  const char* rest = argument;
  SCENARIO_HANDLE* handle = nullptr;
  char name[kWord];
  // For these two types the first word is the handle name and is cut off before the handler sees
  // the text. The other types get the whole argument and a null handle.
  if (command->type == SCT_HANDLE || command->type == SCT_EVENT) {
    rest = AnyOneArg(argument, name, sizeof(name));
    if (rest == nullptr) rest = "";
    SkipSpaces(&rest);
    handle = FindUsedHandle(name);
    if (handle == nullptr) return SCENARIO_NO_HANDLE;
    // Armed before the rest is parsed: a command that fails below still
    // leaves its handle armed.
    char label[kWord];
    // Branch later jumps to handle->label, so the "then" label has to be stored before the handler
    // runs. A row without "then" leaves the earlier label in place.
    if (Option(rest, "then", label)) platform::CopyCp949(handle->label, sizeof(handle->label), label);
    handle->command = command;
    // Only the event type sets eventCode. A plain handle command leaves the code of an earlier
    // event command on the handle.
    if (command->type == SCT_EVENT) handle->eventCode = command->code;
  }
  return ExecuteCommandCode(command->code, handle, rest);
}

// One command's run: the handle its row names (null for the commands that
// name none), the rest of its argument cut into words, and the helpers the
// handlers share. One handler per command (a few codes share one).
struct CScenario::CommandRun {
  // The tick count is read once per run, so the start and end ticks a handler stores come from the
  // same moment.
  CommandRun(CScenario& scenario, int32_t commandCode, SCENARIO_HANDLE* handle, const char* argument)
      : s(scenario),
        code(commandCode),
        h(handle),
        rest(argument),
        words(argument),
        now(scenario.m_pClock->TickCount()) {}

  // A point written "x,y,z", or the point a handle of that name stores.
  bool PointOrHandle(const char* word) {
    if (ParsePoint(word, point)) return true;
    if (const SCENARIO_HANDLE* ph = s.FindUsedHandle(word)) {
      point = SCENARIO_POINT{ph->x, ph->y, ph->z};
      return true;
    }
    return false;
  }
  // "result" handle of the information commands: 1 none given, 0 found, -1 missing.
  int ResultHandle(SCENARIO_HANDLE*& out) {
    // Uses opt as scratch, so a word kept there is lost. Callers stop only on -1; with 1 the out
    // handle is null and the command still runs, but its answer is stored nowhere.
    out = nullptr;
    if (!Option(rest, "result", opt)) return 1;
    out = s.FindUsedHandle(opt);
    return out ? 0 : -1;
  }
  // Send record of the data-kind commands: kind word, data code, "name" and
  // "value" handles.
  bool SendRecord(const char* kindWord, const char* codeWord, SCENARIO_SEND& send) {
    // An unknown kind word or an empty code word fails before anything is asked of the host, and
    // send is then left unset.
    int32_t kind = s.FindDataKind(kindWord);
    if (kind == -1 || codeWord[0] == 0) return false;
    send = MakeSend(kind, ReadInt(codeWord));
    // A "name" handle that does not exist is no error; the record simply goes out with an empty
    // name.
    if (Option(rest, "name", opt))
      if (const SCENARIO_HANDLE* nh = s.FindUsedHandle(opt))
        s.DoAction(ACTION_OBJECT_NAME, nh->object, 0, nullptr, send.name);
    // DoAction fills the name through a bare pointer, so the last byte is forced to zero to keep
    // the text terminated.
    send.name[sizeof(send.name) - 1] = 0;
    // The word after "value" names a handle here, and that handle's value is sent. SendToZoneA
    // reads the same option as a plain number.
    if (Option(rest, "value", opt))
      if (const SCENARIO_HANDLE* vh = s.FindUsedHandle(opt)) send.extra = vh->value;
    return true;
  }
  // "IF" and the data-control commands: post the "then" jump, or take "else".
  void Branch(bool condition) {
    // Needs a non-null h. With neither option matching the outcome no jump is posted and the row
    // just goes on to its result.
    char label[kWord];
    if (condition) {
      // The option is looked up again only to learn whether this row has a "then"; without the
      // test a label left by an earlier row would be jumped to. The jump itself uses the copy
      // ExecuteCommand put into the handle.
      if (Option(rest, "then", label)) s.PostJump(SEQ_CALL, 0, h->label);
    } else if (Option(rest, "else", label)) {
      // Taking "else" overwrites the "then" label in the handle, so afterwards the handle holds
      // the label that was really taken.
      platform::CopyCp949(h->label, sizeof(h->label), label);
      s.PostJump(SEQ_CALL, 0, h->label);
    }
  }
  // For actions whose answer 0 means refusal. A refused action is reported with the same code as a
  // malformed argument.
  static int DoneOrFailed(int32_t answer) { return answer != 0 ? SCENARIO_DONE : SCENARIO_PARSE_FAILED; }

  int GetCurrentDayTime();
  int Random();
  int NpcInfo();
  int GetObjectCount();
  int MoveNpc();
  int ZoneLimit();
  int SendCountH();
  int IsDeadExA();
  int KillNpcCodeA();
  int StartEventA();
  int SendMentA();
  int NoticeA();
  int WaitReadyA();
  int MoveZoneToZoneA();
  int CreateItemA();
  int ZoneResetA();
  int ZoneKillA();
  int OutofNpcinZoneA();
  int ZoneNpcActiveA();
  int SendToAllA();
  int SendToZoneA();
  int SendToCharH();
  int SetServerMode();
  int SetZoneMode();
  int SetTimer();
  int RestoreH();
  int ResurrectNpcH();
  int IsDeadNpcH();
  int CreateNpcH();
  int DestroyNpcH();
  int SayH();
  int MoveUserToZoneH();
  int AutoObjCount();
  int TimeLimitE();
  int NpcSayE();
  int IsDeadNpcFromHandleE();
  int IsDeadNpcFromCodeE();
  int ChangeGradeE();
  int MoveZoneE();
  int PortalOffE();
  int DoorOffE();
  int DoorChangeE();
  int JoinE();
  int NpcPickJoinE();
  int DoorPickJoinE();
  int IF();
  int UserDataControlH();
  int WaitTime();
  int Siege();
  int UseSkill();
  int ShowEffect();
  int Force();

  CScenario& s;
  const int32_t code;
  // Handlers use h without a null test, so a command whose handler reads or writes it must have a
  // type in ScenarioCommandTable that names a handle.
  SCENARIO_HANDLE* const h;
  const char* const rest;
  Words words;
  // Shared scratch, not cleared at construction: each holds text only after Next or Option has
  // filled it. opt is reused by each option lookup, so its word must be used before the next one.
  char w1[kWord], w2[kWord], w3[kWord], opt[kWord];
  // Used both for a parsed point and for one the host returns. The zero start matters when a host
  // writes nothing back.
  SCENARIO_POINT point{0, 0, 0};
  const uint64_t now;
};

// A code is matched to its handler by row number, so a new command needs a row at the same
// position here and in ScenarioCommandTable. Called directly, this skips the handle lookup and
// arming done by ExecuteCommand.
int CScenario::ExecuteCommandCode(int32_t code, SCENARIO_HANDLE* h, const char* rest) {
  struct COMMAND_HANDLER {
    uint16_t code;
    int (CScenario::CommandRun::*run)();
  };

  // Row for row the commands of ScenarioCommandTable, with their handlers.
  const COMMAND_HANDLER kCommandHandlers[] = {
      {CMD_GET_CURRENT_DAY_TIME, &CScenario::CommandRun::GetCurrentDayTime},
      {CMD_RANDOM, &CScenario::CommandRun::Random},
      {CMD_NPC_INFO, &CScenario::CommandRun::NpcInfo},
      {CMD_USER_INFO, &CScenario::CommandRun::NpcInfo},
      {CMD_PARTY_INFO, &CScenario::CommandRun::NpcInfo},
      {CMD_GET_OBJECT_COUNT, &CScenario::CommandRun::GetObjectCount},
      {CMD_MOVE_NPC, &CScenario::CommandRun::MoveNpc},
      {CMD_ZONE_LIMIT, &CScenario::CommandRun::ZoneLimit},
      {CMD_SEND_COUNT_H, &CScenario::CommandRun::SendCountH},
      {CMD_IS_DEAD_EX_A, &CScenario::CommandRun::IsDeadExA},
      {CMD_KILL_NPC_CODE_A, &CScenario::CommandRun::KillNpcCodeA},
      {CMD_START_EVENT_A, &CScenario::CommandRun::StartEventA},
      {CMD_END_EVENT_A, &CScenario::CommandRun::StartEventA},
      {CMD_SEND_MENT_A, &CScenario::CommandRun::SendMentA},
      {CMD_NOTICE_A, &CScenario::CommandRun::NoticeA},
      {CMD_WAIT_READY_A, &CScenario::CommandRun::WaitReadyA},
      {CMD_MOVE_ZONE_TO_ZONE_A, &CScenario::CommandRun::MoveZoneToZoneA},
      {CMD_MOVE_ALL_TO_ZONE_A, &CScenario::CommandRun::MoveZoneToZoneA},
      {CMD_CREATE_ITEM_A, &CScenario::CommandRun::CreateItemA},
      {CMD_ZONE_RESET_A, &CScenario::CommandRun::ZoneResetA},
      {CMD_ZONE_KILL_A, &CScenario::CommandRun::ZoneKillA},
      {CMD_OUTOF_NPCIN_ZONE_A, &CScenario::CommandRun::OutofNpcinZoneA},
      {CMD_ZONE_NPC_ACTIVE_A, &CScenario::CommandRun::ZoneNpcActiveA},
      {CMD_SEND_TO_ALL_A, &CScenario::CommandRun::SendToAllA},
      {CMD_SEND_TO_ZONE_A, &CScenario::CommandRun::SendToZoneA},
      {CMD_SEND_TO_CHAR_H, &CScenario::CommandRun::SendToCharH},
      {CMD_SEND_TO_PARTY_H, &CScenario::CommandRun::SendToCharH},
      {CMD_SET_SERVER_MODE, &CScenario::CommandRun::SetServerMode},
      {CMD_SET_ZONE_MODE, &CScenario::CommandRun::SetZoneMode},
      {CMD_SET_TIMER, &CScenario::CommandRun::SetTimer},
      {CMD_RESTORE_H, &CScenario::CommandRun::RestoreH},
      {CMD_RESURRECT_NPC_H, &CScenario::CommandRun::ResurrectNpcH},
      {CMD_IS_DEAD_NPC_H, &CScenario::CommandRun::IsDeadNpcH},
      {CMD_CREATE_NPC_H, &CScenario::CommandRun::CreateNpcH},
      {CMD_AUTO_CREATE_NPC_A, &CScenario::CommandRun::CreateNpcH},
      {CMD_DESTROY_NPC_H, &CScenario::CommandRun::DestroyNpcH},
      {CMD_SAY_H, &CScenario::CommandRun::SayH},
      {CMD_SHOUT_H, &CScenario::CommandRun::SayH},
      {CMD_MOVE_USER_TO_ZONE_H, &CScenario::CommandRun::MoveUserToZoneH},
      {CMD_MOVE_PARTY_TO_ZONE_H, &CScenario::CommandRun::MoveUserToZoneH},
      {CMD_AUTO_OBJ_COUNT, &CScenario::CommandRun::AutoObjCount},
      {CMD_TIME_LIMIT_E, &CScenario::CommandRun::TimeLimitE},
      {CMD_NPC_SAY_E, &CScenario::CommandRun::NpcSayE},
      {CMD_IS_DEAD_NPC_FROM_HANDLE_E, &CScenario::CommandRun::IsDeadNpcFromHandleE},
      {CMD_IS_DEAD_NPC_FROM_CODE_E, &CScenario::CommandRun::IsDeadNpcFromCodeE},
      {CMD_CHANGE_GRADE_E, &CScenario::CommandRun::ChangeGradeE},
      {CMD_MOVE_ZONE_E, &CScenario::CommandRun::MoveZoneE},
      {CMD_PORTAL_OFF_E, &CScenario::CommandRun::PortalOffE},
      {CMD_DOOR_OFF_E, &CScenario::CommandRun::DoorOffE},
      {CMD_DOOR_CHANGE_E, &CScenario::CommandRun::DoorChangeE},
      {CMD_JOIN_E, &CScenario::CommandRun::JoinE},
      {CMD_NPC_PICK_JOIN_E, &CScenario::CommandRun::NpcPickJoinE},
      {CMD_DOOR_PICK_JOIN_E, &CScenario::CommandRun::DoorPickJoinE},
      {CMD_IF, &CScenario::CommandRun::IF},
      {CMD_USER_DATA_CONTROL_H, &CScenario::CommandRun::UserDataControlH},
      {CMD_MEMBER_DATA_CONTROL_H, &CScenario::CommandRun::UserDataControlH},
      {CMD_WAIT_TIME, &CScenario::CommandRun::WaitTime},
      {CMD_SIEGE, &CScenario::CommandRun::Siege},
      {CMD_USE_SKILL, &CScenario::CommandRun::UseSkill},
      {CMD_SHOW_EFFECT, &CScenario::CommandRun::ShowEffect},
      {CMD_FORCE, &CScenario::CommandRun::Force},
  };

  const SCENARIO_COMMAND* command = FindScenarioCommand(code);
  if (command == nullptr) return SCENARIO_NO_COMMAND;
  // FindScenarioCommand returns a pointer into ScenarioCommandTable, so the difference is the row
  // index.
  const size_t row = static_cast<size_t>(command - ScenarioCommandTable);
  // Guards against the two tables drifting apart. If a row were inserted at the top of only one of
  // them, the rows below would meet a neighbour's code and report no command instead of running
  // the wrong handler.
  if (row >= std::size(kCommandHandlers) || kCommandHandlers[row].code != command->code) return SCENARIO_NO_COMMAND;
  CommandRun run(*this, code, h, rest);
  return (run.*kCommandHandlers[row].run)();
}

// GetCurrentDayTime
int CScenario::CommandRun::GetCurrentDayTime() {
  words.Next(w1);
  // The local time is taken once and one field of it goes into the handle's value. An unknown
  // information word leaves that value as it was.
  const platform::LocalTime t = s.m_pClock->LocalNow();
  switch (s.FindInfo(w1)) {
    case INFO_DAY: h->value = t.day; break;
    case INFO_WDAY: h->value = t.dayOfWeek; break;
    case INFO_MONTH: h->value = t.month; break;
    case INFO_YEAR: h->value = t.year; break;
    case INFO_HOUR: h->value = t.hour; break;
    case INFO_MIN: h->value = t.minute; break;
    case INFO_SECOND: h->value = t.second; break;
    default: return SCENARIO_PARSE_FAILED;
  }
  return SCENARIO_DONE;
}

// Random
int CScenario::CommandRun::Random() {
  int32_t low, high;
  // Both bounds are required, and a word that is not a number fails the row before the handle is
  // touched.
  if (!words.NextInt(low) || !words.NextInt(high)) return SCENARIO_PARSE_FAILED;
  // An empty or reversed range has no number to draw (and a zero divisor).
  if (high <= low) return SCENARIO_PARSE_FAILED;
  // Worked out in 64 bits, since the distance between two 32-bit bounds can exceed INT32_MAX.
  const int64_t span = static_cast<int64_t>(high) - low;
  // The upper bound is never drawn. With bounds 10 and 15 the span is 5, and a drawn 23 gives 10 +
  // 23 % 5 = 13.
  h->value = static_cast<int32_t>(low + static_cast<int64_t>(s.m_pRandom->Next()) % span);
  return SCENARIO_DONE;
}

// NpcInfo / UserInfo / PartyInfo
int CScenario::CommandRun::NpcInfo() {
  words.Next(w1);
  int32_t key = s.FindInfo(w1);
  if (key == -1) return SCENARIO_PARSE_FAILED;
  SCENARIO_HANDLE* result;
  // Checked before the host is asked, so a misspelt "result" handle fails without any query.
  if (ResultHandle(result) < 0) return SCENARIO_NO_HANDLE;
  int32_t value = 0;
  // For an NPC the handle's object is the subject and the host may also return a point. The user
  // and party forms are looked up by the handle's value and have no point.
  if (code == CMD_NPC_INFO) {
    s.DoAction(ACTION_INFO, h->object, key, &point, &value);
  } else {
    s.DoAction(ACTION_INFO, h->value, key, nullptr, &value);
  }
  if (result != nullptr) {
    // value and point began at zero, so a host that fills neither, as DoAction at the end does,
    // makes the result handle read 0 and, for an NPC, 0,0,0.
    result->value = value;
    if (code == CMD_NPC_INFO) {
      result->x = point.x;
      result->y = point.y;
      result->z = point.z;
    }
  }
  return SCENARIO_DONE;
}

// GetObjectCount
int CScenario::CommandRun::GetObjectCount() {
  int32_t zone;
  if (!words.Next(w1) || !words.NextInt(zone)) return SCENARIO_PARSE_FAILED;
  int32_t key = s.FindInfo(w1);
  if (key == -1) return SCENARIO_PARSE_FAILED;
  SCENARIO_HANDLE* result;
  int found = ResultHandle(result);
  if (found < 0) return SCENARIO_NO_HANDLE;
  // Unlike NpcInfo, the host is not asked at all when no "result" handle is given.
  if (result != nullptr) result->value = s.DoAction(ACTION_COUNT_OBJECTS, key, zone, nullptr, nullptr);
  return SCENARIO_DONE;
}

// MoveNpc
int CScenario::CommandRun::MoveNpc() {
  words.Next(w1);
  words.Next(w2);
  // The target is the second word, either "x,y,z" or the name of a handle whose stored point is
  // used. The first word is passed on as a number.
  if (!PointOrHandle(w2)) return SCENARIO_PARSE_FAILED;
  s.DoAction(ACTION_MOVE_NPC, h->object, ReadInt(w1), &point, nullptr);
  return SCENARIO_DONE;
}

// ZoneLimit
int CScenario::CommandRun::ZoneLimit() { return SCENARIO_NO_COMMAND; }

// SendCountH
int CScenario::CommandRun::SendCountH() {
  int32_t zone = 0;
  bool toZone = Option(rest, "tozone", opt);
  // Zone and kind come from the same option: without "tozone" both are sent as 0, and with it the
  // word must be a number.
  if (toZone && !WordInt(opt, zone)) return SCENARIO_PARSE_FAILED;
  SCENARIO_SEND send = MakeSend(toZone ? DATA_COUNT : 0, h->value);
  s.DoAction(ACTION_SEND_TO_ZONE, toZone ? zone : 0, Ref(&send), nullptr, nullptr);
  return SCENARIO_DONE;
}

// IsDeadExA
int CScenario::CommandRun::IsDeadExA() {
  // A missing word yields SCENARIO_WAIT here, not a parse failure as in most other commands.
  if (!words.Next(w1) || !words.Next(w2)) return SCENARIO_WAIT;
  const int32_t npc = std::strcmp(w2, "all") == 0 ? -1 : ReadInt(w2);
  int32_t answer;
  // The two questions take their arguments in different order. "all 500" asks about NPC code 500
  // everywhere with the code as object; "3 all" asks about zone 3 with the zone as object and -1
  // as the code.
  if (std::strcmp(w1, "all") == 0)
    answer = s.DoAction(ACTION_IS_DEAD_CODE_ALL, npc, 0, nullptr, nullptr);
  else
    answer = s.DoAction(ACTION_IS_DEAD_IN_ZONE, ReadInt(w1), npc, nullptr, nullptr);
  return answer != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
}

// KillNpcCodeA
int CScenario::CommandRun::KillNpcCodeA() {
  words.Next(w1);
  s.DoAction(ACTION_KILL_NPC_CODE, ReadInt(w1), 0, nullptr, nullptr);
  return SCENARIO_DONE;
}

// StartEventA / EndEventA
int CScenario::CommandRun::StartEventA() {
  words.Next(w1);
  s.DoAction(code == CMD_START_EVENT_A ? ACTION_START_EVENT : ACTION_END_EVENT, ReadInt(w1), 0, nullptr, nullptr);
  return SCENARIO_DONE;
}

// SendMentA
int CScenario::CommandRun::SendMentA() {
  // The text is sent whole and not cut into words, so spaces inside it survive.
  s.DoAction(ACTION_SEND_MENT, Ref(rest), 0, nullptr, nullptr);
  return SCENARIO_DONE;
}

// NoticeA
int CScenario::CommandRun::NoticeA() {
  words.Next(w1);
  const int32_t kind = ReadInt(w1);
  // The first word decides how many follow: an event notice takes one number and goes to everyone,
  // a zone notice takes the zone and then the number. Other kinds send nothing and still count as
  // done.
  if (kind == DATA_EVENT) {
    words.Next(w2);
    SCENARIO_SEND send = MakeSend(DATA_EVENT, ReadInt(w2));
    s.DoAction(ACTION_SEND_TO_ALL, 0, Ref(&send), nullptr, nullptr);
  } else if (kind == DATA_ZONE_NOTICE) {
    words.Next(w2);
    words.Next(w3);
    SCENARIO_SEND send = MakeSend(DATA_ZONE_NOTICE, ReadInt(w3));
    s.DoAction(ACTION_SEND_TO_ZONE, ReadInt(w2), Ref(&send), nullptr, nullptr);
  }
  return SCENARIO_DONE;
}

// WaitReadyA
int CScenario::CommandRun::WaitReadyA() {
  return s.DoAction(ACTION_HOST_READY, 0, 0, nullptr, nullptr) != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
}

// MoveZoneToZoneA / MoveAllToZoneA
int CScenario::CommandRun::MoveZoneToZoneA() {
  SCENARIO_MOVE move{};
  // The source zone is read only by the zone-to-zone form, so the same words shift. "5 8
  // 100,200,0" means from zone 5 to zone 8, while the other form starts directly with the target
  // zone 8.
  if (code == CMD_MOVE_ZONE_TO_ZONE_A && !words.NextInt(move.source)) return SCENARIO_PARSE_FAILED;
  if (!words.NextInt(move.zone) || !words.Next(w1) || !s.ParsePoint(w1, point)) return SCENARIO_PARSE_FAILED;
  move.direction = OptionInt(rest, "dir", 0);
  // Only the all-to-zone form has a radius; for the other it stays at the 0 of the cleared record.
  if (code == CMD_MOVE_ALL_TO_ZONE_A) move.radius = OptionInt(rest, "rd", 0);
  s.DoAction(code == CMD_MOVE_ZONE_TO_ZONE_A ? ACTION_MOVE_ZONE_TO_ZONE : ACTION_MOVE_ALL_TO_ZONE, Ref(&move), 0,
             &point, nullptr);
  return SCENARIO_DONE;
}

// CreateItemA
int CScenario::CommandRun::CreateItemA() {
  SCENARIO_MOVE move{};
  words.Next(w1);
  words.Next(w2);
  words.Next(w3);
  // The move record is reused here: source carries the first number of the row and zone the
  // second.
  move.source = ReadInt(w1);
  move.zone = ReadInt(w2);
  if (!PointOrHandle(w3)) return SCENARIO_PARSE_FAILED;
  move.radius = OptionInt(rest, "rd", 0);
  move.amount = OptionInt(rest, "amount", 0);
  // An absent "owner" is sent as -1, while an absent radius or amount is sent as 0.
  move.owner = OptionInt(rest, "owner", -1);
  return DoneOrFailed(s.DoAction(ACTION_CREATE_ITEM, Ref(&move), 0, &point, nullptr));
}

// ZoneResetA
int CScenario::CommandRun::ZoneResetA() {
  words.Next(w1);
  s.DoAction(ACTION_ZONE_RESET, ReadInt(w1), 0, nullptr, nullptr);
  return SCENARIO_DONE;
}

// ZoneKillA
int CScenario::CommandRun::ZoneKillA() {
  words.Next(w1);
  int32_t summon = 0;
  if (Option(rest, "opt", opt)) {
    // "summon" is the one accepted word; another one fails the row before the zone is touched.
    if (std::strcmp(opt, "summon") != 0) return SCENARIO_PARSE_FAILED;
    summon = 1;
  }
  s.DoAction(ACTION_ZONE_KILL, ReadInt(w1), summon, nullptr, nullptr);
  return SCENARIO_DONE;
}

// OutofNpcinZoneA
int CScenario::CommandRun::OutofNpcinZoneA() {
  if (!words.Next(w1)) return SCENARIO_PARSE_FAILED;
  // Without "opt" the switch is sent as 0. With it the word has to be one FindSwitch knows.
  int32_t on = 0;
  if (Option(rest, "opt", opt)) {
    on = s.FindSwitch(opt);
    if (on == -1) return SCENARIO_PARSE_FAILED;
  }
  s.DoAction(ACTION_OUT_OF_NPC_IN_ZONE, ReadInt(w1), on, nullptr, nullptr);
  return SCENARIO_DONE;
}

// ZoneNpcActiveA
int CScenario::CommandRun::ZoneNpcActiveA() {
  int32_t zone;
  // The switch word is required here and has no default, unlike the "opt" switch of
  // OutofNpcinZoneA.
  if (!words.NextInt(zone) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
  int32_t on = s.FindSwitch(w2);
  if (on == -1) return SCENARIO_PARSE_FAILED;
  s.DoAction(ACTION_ZONE_NPC_ACTIVE, zone, on, nullptr, nullptr);
  return SCENARIO_DONE;
}

// SendToAllA
int CScenario::CommandRun::SendToAllA() {
  words.Next(w1);
  words.Next(w2);
  SCENARIO_SEND send;
  if (!SendRecord(w1, w2, send)) return SCENARIO_PARSE_FAILED;
  // With "signal" nothing is sent now. The message is parked in the named handle together with the
  // command, and only kind and value are kept there, in first and value.
  if (Option(rest, "signal", opt)) {
    SCENARIO_HANDLE* signal = s.FindUsedHandle(opt);
    if (signal == nullptr) return SCENARIO_NO_HANDLE;
    signal->eventCode = CMD_SEND_TO_ALL_A;
    signal->command = s.m_pCurCommand;
    signal->first = send.kind;
    signal->value = send.value;
    return SCENARIO_DONE;
  }
  s.DoAction(ACTION_SEND_TO_ALL, 0, Ref(&send), nullptr, nullptr);
  return SCENARIO_DONE;
}

// SendToZoneA
int CScenario::CommandRun::SendToZoneA() {
  int32_t zone;
  if (!words.NextInt(zone) || !words.Next(w1) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
  int32_t kind = s.FindDataKind(w1);
  if (kind == -1) return SCENARIO_PARSE_FAILED;
  if (Option(rest, "signal", opt)) {
    SCENARIO_HANDLE* signal = s.FindUsedHandle(opt);
    if (signal == nullptr) return SCENARIO_NO_HANDLE;
    signal->eventCode = CMD_SEND_TO_ZONE_A;
    signal->command = s.m_pCurCommand;
    // The parked fields differ from those of SendToAllA: first is the zone, value the data kind
    // and third the data code. A reader of the handle must look at eventCode to know which layout
    // applies.
    signal->first = zone;
    signal->value = kind;
    signal->third = ReadInt(w2);
    return SCENARIO_DONE;
  }
  SCENARIO_SEND send = MakeSend(kind, ReadInt(w2));
  // Here "value" is a number written in the row, and -1 when it is absent.
  send.extra = OptionInt(rest, "value", -1);
  s.DoAction(ACTION_SEND_TO_ZONE, zone, Ref(&send), nullptr, nullptr);
  return SCENARIO_DONE;
}

// SendToCharH / SendToPartyH
int CScenario::CommandRun::SendToCharH() {
  words.Next(w1);
  words.Next(w2);
  SCENARIO_SEND send;
  if (!SendRecord(w1, w2, send)) return SCENARIO_PARSE_FAILED;
  s.DoAction(code == CMD_SEND_TO_CHAR_H ? ACTION_SEND_TO_CHAR : ACTION_SEND_TO_PARTY, h->object, Ref(&send), nullptr,
             nullptr);
  return SCENARIO_DONE;
}

// SetServerMode
int CScenario::CommandRun::SetServerMode() {
  if (!words.Next(w1) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
  int32_t key = s.FindInfo(w1);
  if (key == -1) return SCENARIO_PARSE_FAILED;
  int32_t on = s.FindSwitch(w2);
  if (on == -1) return SCENARIO_PARSE_FAILED;
  return DoneOrFailed(s.DoAction(ACTION_SERVER_MODE, key, on, nullptr, nullptr));
}

// SetZoneMode
int CScenario::CommandRun::SetZoneMode() {
  if (!words.Next(w1) || !words.Next(w2) || !words.Next(w3)) return SCENARIO_PARSE_FAILED;
  int32_t zone;
  if (std::strcmp(w1, "all") == 0) {
    zone = -1;
  } else {
    // -1 means every zone, and only "all" may say so.
    zone = ReadInt(w1);
    if (zone == -1) return SCENARIO_PARSE_FAILED;
  }
  // The record is built with the key first and checked after; the switch stays 0 until its own
  // word has been read.
  SCENARIO_ZONE_MODE mode{s.FindInfo(w2), 0};
  if (mode.key == -1) return SCENARIO_PARSE_FAILED;
  mode.on = s.FindSwitch(w3);
  if (mode.on == -1) return SCENARIO_PARSE_FAILED;
  return DoneOrFailed(s.DoAction(ACTION_ZONE_MODE, zone, Ref(&mode), nullptr, nullptr));
}

// SetTimer
int CScenario::CommandRun::SetTimer() {
  int32_t seconds;
  // The limit keeps the conversion to milliseconds inside 32 bits: 2147483 seconds gives
  // 2147483000, which fits, while one second more would overflow.
  if (!words.NextInt(seconds) || seconds < 0 || seconds > INT32_MAX / 1000) return SCENARIO_PARSE_FAILED;
  h->startTick = now;
  // first keeps only the low 32 bits of the tick count, so it wraps on a long uptime. startTick
  // keeps the full value.
  h->first = static_cast<int32_t>(now);
  h->value = seconds * 1000;
  return SCENARIO_DONE;
}

// RestoreH
int CScenario::CommandRun::RestoreH() { return SCENARIO_NO_COMMAND; }

// ResurrectNpcH
int CScenario::CommandRun::ResurrectNpcH() { return SCENARIO_DONE; }

// IsDeadNpcH
int CScenario::CommandRun::IsDeadNpcH() {
  // In the operator tool this becomes a question to the operator, because DoAction has no NPC to
  // look at.
  return s.DoAction(ACTION_IS_NPC_DEAD, h->object, 0, nullptr, nullptr) != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
}

// CreateNpcH / AutoCreateNpcA
int CScenario::CommandRun::CreateNpcH() {
  SCENARIO_NPC npc{};
  // Code, zone and point are required and must come in this order, since each test uses up the
  // next word. The options after them may stand in any order.
  if (!words.NextInt(npc.code) || !words.NextInt(npc.zone) || !words.Next(w1) ||
      !ParsePointText(w1, npc.x, npc.y, npc.z))
    return SCENARIO_PARSE_FAILED;
  npc.radius = OptionInt(rest, "rd", 0);
  npc.direction = OptionInt(rest, "dir", 0);
  npc.reaction = OptionInt(rest, "reaction", 0);
  // An absent "aipattern" means 7, while the other numeric options above default to 0.
  npc.aiPattern = OptionInt(rest, "aipattern", 7);
  if (Option(rest, "union", opt)) {
    // The handle's value is copied into the record at once. A missing "union" handle fails the
    // row, whereas a missing "union" option leaves 0.
    const SCENARIO_HANDLE* unionHandle = s.FindUsedHandle(opt);
    if (unionHandle == nullptr) return SCENARIO_NO_HANDLE;
    npc.unionValue = unionHandle->value;
  }
  if (code == CMD_CREATE_NPC_H) {
    // The host returns the new object through the last parameter, directly into the handle, and
    // the handle is marked as an NPC only when the creation succeeded.
    int32_t answer = s.DoAction(ACTION_CREATE_NPC, Ref(&npc), npc.radius, nullptr, &h->object);
    if (answer != 0) h->targetKind = TARGET_NPC;
    return DoneOrFailed(answer);
  }
  npc.count = OptionInt(rest, "count", 1);
  // A count of 0 or below is raised to 1, so the row always asks for at least one NPC.
  if (npc.count < 1) npc.count = 1;
  // The value parameter is the address of the radius here, but the radius itself in the single
  // creation above; code answering both actions has to read them differently.
  return DoneOrFailed(s.DoAction(ACTION_AUTO_CREATE_NPC, Ref(&npc), Ref(&npc.radius), nullptr, nullptr));
}

// DestroyNpcH
int CScenario::CommandRun::DestroyNpcH() {
  // The handle keeps its object number after this, so it still refers to the destroyed NPC until
  // something overwrites it.
  s.DoAction(ACTION_DESTROY_NPC, h->object, 0, nullptr, nullptr);
  return SCENARIO_DONE;
}

// SayH / ShoutH
int CScenario::CommandRun::SayH() {
  s.DoAction(code == CMD_SAY_H ? ACTION_NPC_SAY : ACTION_NPC_SHOUT, h->object, Ref(rest), nullptr, nullptr);
  return SCENARIO_DONE;
}

// MoveUserToZoneH / MovePartyToZoneH
int CScenario::CommandRun::MoveUserToZoneH() {
  SCENARIO_MOVE move{};
  if (!words.NextInt(move.zone) || !words.Next(w1) || !s.ParsePoint(w1, point)) return SCENARIO_PARSE_FAILED;
  move.direction = OptionInt(rest, "dir", 0);
  // User and party moves share one action; this flag is all that tells them apart.
  move.party = code == CMD_MOVE_PARTY_TO_ZONE_H ? 1 : 0;
  s.DoAction(ACTION_MOVE_USER_TO_ZONE, h->object, Ref(&move), &point, nullptr);
  return SCENARIO_DONE;
}

// AutoObjCount
int CScenario::CommandRun::AutoObjCount() {
  int32_t minimum;
  words.Next(w1);
  int32_t key = s.FindInfo(w1);
  if (key == -1 || !words.NextInt(minimum)) return SCENARIO_PARSE_FAILED;
  int32_t zone = 0;
  bool toZone = Option(rest, "tozone", opt);
  if (toZone && !WordInt(opt, zone)) return SCENARIO_PARSE_FAILED;
  // The fields are written only after every word has been checked, so a malformed row does not
  // leave half of a new setting behind.
  h->first = key;
  h->value = minimum;
  // Without "tozone" the object and target kind that the handle had before are kept.
  if (toZone) {
    h->object = zone;
    h->targetKind = TARGET_ZONE;
  }
  return SCENARIO_DONE;
}

// TimeLimitE
int CScenario::CommandRun::TimeLimitE() {
  int32_t minutes;
  if (!words.NextInt(minutes) || minutes < 0) return SCENARIO_PARSE_FAILED;
  int32_t kind = TARGET_EVERYONE, object = h->object;
  const bool user = Option(rest, "touser", opt);
  // The order of the tests is the precedence: "touser", then "toparty", then "tozone". The short
  // circuit matters too, because looking up "toparty" after a found "touser" would overwrite opt.
  if (user || Option(rest, "toparty", opt)) {
    const SCENARIO_HANDLE* target = s.FindUsedHandle(opt);
    if (target == nullptr) return SCENARIO_NO_HANDLE;
    kind = user ? TARGET_CHARACTER : TARGET_PARTY;
    object = target->object;
  } else if (Option(rest, "tozone", opt)) {
    if (!WordInt(opt, object)) return SCENARIO_PARSE_FAILED;
    kind = TARGET_ZONE;
  }
  h->targetKind = kind;
  h->object = object;
  // Computed in 64 bits because minutes overflow 32-bit milliseconds early: 35791 minutes is
  // 2147460000 and fits, 35792 is 2147520000 and does not.
  const uint64_t length = static_cast<uint64_t>(minutes) * 60000u;
  h->startTick = now;
  // The end tick has the full length even when value below is cut to INT32_MAX, so long limits
  // must be judged by endTick.
  h->endTick = now + length;
  h->first = static_cast<int32_t>(now);
  h->value = length > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
  return SCENARIO_DONE;
}

// NpcSayE
int CScenario::CommandRun::NpcSayE() {
  words.Next(w1);
  const SCENARIO_HANDLE* npc = s.FindUsedHandle(w1);
  if (npc == nullptr) return SCENARIO_NO_HANDLE;
  // The spoken text is stored in the label field and replaces whatever label the handle held,
  // including a "then" label.
  platform::CopyCp949(h->label, sizeof(h->label), words.Rest());
  h->object = npc->object;
  return SCENARIO_DONE;
}

// IsDeadNpcFromHandleE
int CScenario::CommandRun::IsDeadNpcFromHandleE() {
  words.Next(w1);
  const SCENARIO_HANDLE* npc = s.FindUsedHandle(w1);
  if (npc == nullptr) return SCENARIO_NO_HANDLE;
  // The object number is copied, so giving the NPC's own handle another object later does not
  // change what this one watches.
  h->object = npc->object;
  return SCENARIO_DONE;
}

// IsDeadNpcFromCodeE
int CScenario::CommandRun::IsDeadNpcFromCodeE() {
  words.Next(w1);
  // The zone word goes through the information keys first, so a zone
  // number also prints the missing-key line.
  h->first = s.FindInfo(w1) == INFO_ALL ? -1 : ReadInt(w1);
  int32_t npc;
  // A missing second word, or one that is not a number, becomes -1.
  h->second = words.NextInt(npc) ? npc : -1;
  return SCENARIO_DONE;
}

// ChangeGradeE
int CScenario::CommandRun::ChangeGradeE() {
  int32_t grade;
  if (!words.NextInt(grade)) return SCENARIO_PARSE_FAILED;
  const int32_t weight = OptionInt(rest, "rand", 1000);
  // The weight divides a random number when the host asks; keep it usable.
  if (weight < 0 || weight == INT32_MAX) return SCENARIO_PARSE_FAILED;
  h->value = grade;
  // first holds the weight, second the NPC code and third the zone. The last two are -1 when the
  // row does not name them.
  h->first = weight;
  h->second = OptionInt(rest, "npccode", -1);
  h->third = OptionInt(rest, "zone", -1);
  h->targetKind = TARGET_EVERYONE;
  return SCENARIO_DONE;
}

// MoveZoneE
int CScenario::CommandRun::MoveZoneE() {
  int32_t a, b;
  if (!words.NextInt(a) || !words.NextInt(b)) return SCENARIO_PARSE_FAILED;
  h->first = a;
  h->value = b;
  return SCENARIO_DONE;
}

// PortalOffE
int CScenario::CommandRun::PortalOffE() {
  words.Next(w1);
  h->first = ReadInt(w1);
  return SCENARIO_DONE;
}

// DoorOffE
int CScenario::CommandRun::DoorOffE() {
  words.Next(w1);
  words.Next(w2);
  // Both numbers share the one field, the first word in the low 16 bits and the second in the high
  // 16, so parts beyond 16 bits are lost.
  h->first = Pack16(ReadInt(w1), ReadInt(w2));
  return SCENARIO_DONE;
}

// DoorChangeE
int CScenario::CommandRun::DoorChangeE() {
  int32_t a, b, c;
  if (!words.NextInt(a) || !words.NextInt(b) || !words.NextInt(c)) return SCENARIO_PARSE_FAILED;
  // The packed pair goes into value and the third number into first, the reverse of DoorOffE,
  // where first holds the pair.
  h->first = c;
  h->value = Pack16(a, b);
  return SCENARIO_DONE;
}

// JoinE: armed by the common steps; the row itself reports a failure
int CScenario::CommandRun::JoinE() { return SCENARIO_PARSE_FAILED; }

// NpcPickJoinE
int CScenario::CommandRun::NpcPickJoinE() {
  words.Next(w1);
  h->first = ReadInt(w1);
  h->targetKind = TARGET_CHARACTER;
  return SCENARIO_DONE;
}

// DoorPickJoinE
int CScenario::CommandRun::DoorPickJoinE() {
  int32_t a, b;
  if (!words.NextInt(a) || !words.NextInt(b)) return SCENARIO_PARSE_FAILED;
  h->first = Pack16(a, b);
  h->targetKind = TARGET_CHARACTER;
  return SCENARIO_DONE;
}

// IF
int CScenario::CommandRun::IF() {
  words.Next(w1);
  words.Next(w2);
  CONTROL_COMMAND condition;
  // Two words are compiled into an operator and up to two operands. The test runs on the handle's
  // own value, without asking the host.
  if (!s.CompileCondition(w1, w2, &condition)) return SCENARIO_PARSE_FAILED;
  Branch(ControlData(h->value, condition.op, condition.value, condition.value2) != 0);
  return SCENARIO_DONE;
}

// UserDataControlH / MemberDataControlH
int CScenario::CommandRun::UserDataControlH() {
  words.Next(w1);
  words.Next(w2);
  words.Next(w3);
  SCENARIO_CONDITION record{};
  record.infoKey = s.FindInfo(w1);
  // Key 0 is refused along with the unknown key -1; the other commands refuse only -1.
  if (record.infoKey <= 0) return SCENARIO_PARSE_FAILED;
  CONTROL_COMMAND condition;
  if (!s.CompileCondition(w2, w3, &condition)) return SCENARIO_PARSE_FAILED;
  record.op = static_cast<int32_t>(condition.op);
  record.member = code == CMD_MEMBER_DATA_CONTROL_H ? 1 : 0;
  record.value = condition.value;
  record.value2 = condition.value2;
  // The host does the comparison, as the data belongs to the user or a member. When only parsing
  // is checked DoAction answers 1, so "then" is followed and "else" is not.
  Branch(s.DoAction(ACTION_DATA_CONTROL, h->object, Ref(&record), nullptr, nullptr) != 0);
  return SCENARIO_DONE;
}

// WaitTime
int CScenario::CommandRun::WaitTime() {
  // A value of 0 counts as no time set and keeps waiting. Otherwise the row is done once the
  // calendar time has reached the value: for 500 it waits at 499 and is done at 500.
  return h->value != 0 && h->value <= s.m_pClock->CalendarTime() ? SCENARIO_DONE : SCENARIO_WAIT;
}

// Siege
int CScenario::CommandRun::Siege() {
  words.Next(w1);
  words.Next(w2);
  // The meaning of the third word depends on the key: a point, a handle to fill, a handle to read,
  // or a switch.
  words.Next(w3);
  const int32_t key = s.FindInfo(w1);
  if (key == -1) return SCENARIO_PARSE_FAILED;
  SCENARIO_NUMBERS siege{};
  siege.n[0] = ReadInt(w2);  // zone
  switch (key) {
    case INFO_SET_AREGEN_POS:
    case INFO_SET_DREGEN_POS:
    case INFO_SET_NREGEN_POS:
      if (!s.ParsePoint(w3, point)) return SCENARIO_PARSE_FAILED;
      siege.n[2] = OptionInt(rest, "dir", 0);
      break;
    case INFO_GET_AUNION:
    case INFO_GET_DUNION:
    case INFO_GET_OWNER:
    case INFO_GET_TIME: {
      SCENARIO_HANDLE* out = s.FindUsedHandle(w3);
      if (out == nullptr) return SCENARIO_NO_HANDLE;
      // The answer is the information itself, so 0 is a valid result here and is stored instead of
      // being turned into a failure.
      out->value = s.DoAction(ACTION_SIEGE, key, Ref(&siege), &point, nullptr);
      return SCENARIO_DONE;
    }
    case INFO_SET_OWNER: {
      const SCENARIO_HANDLE* owner = s.FindUsedHandle(w3);
      if (owner == nullptr) return SCENARIO_NO_HANDLE;
      siege.n[1] = owner->value;
      break;
    }
    case INFO_STATUS:
    case INFO_AREGEN:
    case INFO_DREGEN:
      siege.n[1] = s.FindSwitch(w3);
      if (siege.n[1] == -1) return SCENARIO_PARSE_FAILED;
      siege.n[2] = OptionInt(rest, "dir", 0);
      break;
    // Other known keys are sent with only the zone filled in, and the third word is ignored.
    default: break;
  }
  return DoneOrFailed(s.DoAction(ACTION_SIEGE, key, Ref(&siege), &point, nullptr));
}

// UseSkill
int CScenario::CommandRun::UseSkill() {
  SCENARIO_NUMBERS skill{};
  words.Next(w1);
  words.Next(w2);
  skill.n[0] = ReadInt(w1);
  skill.n[1] = ReadInt(w2);
  int32_t kind;
  // The first target option found in this order wins, and its kind tells the host which numbers
  // are filled: n[2] for a character or zone, n[3] to n[5] for a point. A row with none of them
  // fails.
  if (Option(rest, "tochar", opt)) {
    const SCENARIO_HANDLE* target = s.FindUsedHandle(opt);
    if (target == nullptr) return SCENARIO_PARSE_FAILED;
    kind = 1;
    skill.n[2] = target->object;
  } else if (Option(rest, "tozoneuser", opt)) {
    kind = 3;
    skill.n[2] = ReadInt(opt);
  } else if (Option(rest, "topointuser", opt)) {
    kind = 7;
    ParsePointText(opt, skill.n[3], skill.n[4], skill.n[5]);
  } else if (Option(rest, "topointnpc", opt)) {
    kind = 8;
    ParsePointText(opt, skill.n[3], skill.n[4], skill.n[5]);
  } else {
    return SCENARIO_PARSE_FAILED;
  }
  return DoneOrFailed(s.DoAction(ACTION_USE_SKILL, kind, Ref(&skill), nullptr, nullptr));
}

// ShowEffect: a number, a point, a number, a number
int CScenario::CommandRun::ShowEffect() {
  SCENARIO_NUMBERS effect{};
  // The tests run left to right and each uses up a word. "7 10,20,0 3 4" gives n[0] = 7, the point
  // 10,20,0, n[1] = 3 and n[2] = 4.
  if (!words.NextInt(effect.n[0]) || !words.Next(w1) || !s.ParsePoint(w1, point) || !words.NextInt(effect.n[1]) ||
      !words.NextInt(effect.n[2]))
    return SCENARIO_PARSE_FAILED;
  effect.n[3] = OptionInt(rest, "rd", 0);
  return DoneOrFailed(s.DoAction(ACTION_SHOW_EFFECT, 0, Ref(&effect), &point, nullptr));
}

// Force
int CScenario::CommandRun::Force() {
  words.Next(w1);
  const int32_t key = s.FindInfo(w1);
  if (key == -1) return SCENARIO_PARSE_FAILED;
  SCENARIO_NUMBERS force{};
  // The two keys handled here have their own word layout; another known key does nothing and the
  // row counts as done.
  if (key == INFO_FORCE) {
    words.Next(w2);
    words.Next(w3);
    force.n[0] = ReadInt(w2);
    force.n[1] = s.FindSwitch(w3);
    if (force.n[1] == -1) return SCENARIO_PARSE_FAILED;
    return DoneOrFailed(s.DoAction(ACTION_FORCE, key, Ref(&force), nullptr, nullptr));
  }
  if (key == INFO_FORCE_POS) {
    words.Next(w2);
    words.Next(w3);
    force.n[0] = ReadInt(w2);
    force.n[1] = ReadInt(w3);
    // The option is searched in the whole argument, so "dir" and its number may stand before the
    // point; the loop below passes over them.
    force.n[2] = OptionInt(rest, "dir", 0);
    char word[kWord];
    bool found = false;
    // The point is the first "x,y,z" word after the two numbers.
    while (words.Next(word))
      if (s.ParsePoint(word, point)) {
        found = true;
        break;
      }
    if (!found) return SCENARIO_PARSE_FAILED;
    return DoneOrFailed(s.DoAction(ACTION_FORCE, key, Ref(&force), &point, nullptr));
  }
  return SCENARIO_DONE;
}

// Answers in place of a game world. Out parameters are mostly left unwritten, so callers have to
// give them a usable value beforehand.
int32_t CScenario::DoAction(int32_t action, intptr_t object, intptr_t value, void* data, void* out) {
  // While only the parsing is checked, each action counts as successful before anything is printed
  // or asked, so a failure then comes from the row itself.
  if (TestMode(SCENARIO_MODE_CHECK_PARSING)) return 1;
  switch (action) {
    // The operator's reply becomes the answer, with the row's argument shown as the question.
    case ACTION_IS_NPC_DEAD: return Output(SCENARIO_OUTPUT_QUESTION, m_szCurArgument);
    case ACTION_CREATE_ITEM: {
      // object carries the address made by Ref, and nothing here can check its type, so the caller
      // must have passed a SCENARIO_MOVE for this action.
      const auto* move = reinterpret_cast<const SCENARIO_MOVE*>(object);
      auto* point = static_cast<SCENARIO_POINT*>(data);
      if (move == nullptr || point == nullptr) return 0;
      int x = point->x, y = point->y;
      // Changes x and y in place using the radius. The result is written back to the caller's
      // point and printed, so the operator can see where the item would land.
      GetRadianPoint(x, y, move->radius);
      point->x = x;
      point->y = y;
      Print("x: %d, y: %d\n", x, y);
      return 1;
    }
    case ACTION_OBJECT_NAME:
      // The copy is bounded by the size of the record's name field, so out must point to a buffer
      // at least that large, as SendRecord's does.
      if (out != nullptr) platform::CopyCp949(static_cast<char*>(out), sizeof(SCENARIO_SEND::name), "TestName");
      return 1;
    // A "result" handle of GetObjectCount therefore reads 0 in the tool.
    case ACTION_COUNT_OBJECTS: return 0;
    // The rest succeed without effect: WaitReadyA is done at once, a created NPC leaves the
    // handle's object unchanged, and the Siege queries store 1.
    default: return 1;
  }
}

}  // namespace mendrel
