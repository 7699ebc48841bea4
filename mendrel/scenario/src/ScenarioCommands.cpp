// The commands of "Set" rows and the world-action simulator that answers them
// in the operator tool.
#include <climits>
#include <cstring>

#include "mendrel/scenario/Scenario.h"
#include "platform/Text.h"
#include "ScenarioText.h"

namespace mendrel {

namespace {

constexpr size_t kWord = 256;

// Walks the words of an argument.
class Words {
 public:
  explicit Words(const char* text) : p_(text ? text : "") {}
  // The next word; false when none is left (out is then empty).
  bool Next(char* out) {
    out[0] = 0;
    if (p_ == nullptr) return false;
    p_ = AnyOneArg(p_, out, kWord);
    return out[0] != 0;
  }
  bool NextInt(int32_t& value) {
    char word[kWord];
    return Next(word) && WordInt(word, value);
  }
  // What is left, leading white space skipped.
  const char* Rest() {
    if (p_ == nullptr) return "";
    const char* q = p_;
    SkipSpaces(&q);
    return q;
  }

 private:
  const char* p_;
};

// The word after key anywhere in text; false when the key does not occur.
bool Option(const char* text, const char* key, char* out) {
  out[0] = 0;
  return ParsingArgument(text, key, out, kWord) == 1;
}

// The number after key; def when the key does not occur or no number follows.
int32_t OptionInt(const char* text, const char* key, int32_t def) {
  char word[kWord];
  int32_t v;
  if (Option(text, key, word) && WordInt(word, v)) return v;
  return def;
}

int32_t Pack16(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

SCENARIO_SEND MakeSend(int32_t kind, int32_t value) {
  SCENARIO_SEND s;
  std::memset(&s, 0, sizeof(s));
  s.kind = kind;
  s.value = value;
  s.extra = -1;
  return s;
}

intptr_t Ref(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

bool CScenario::ParsePoint(const char* text, SCENARIO_POINT& point) {
  return ParsePointText(text, point.x, point.y, point.z);
}

int CScenario::ExecuteCommand() {
  const SCENARIO_COMMAND* command = m_pCurCommand;
  if (command == nullptr) return SCENARIO_NO_COMMAND;
  char argument[256];
  platform::CopyCp949(argument, sizeof(argument), m_szCurArgument);
  const char* rest = argument;
  SCENARIO_HANDLE* handle = nullptr;
  char name[kWord];
  if (command->type == SCT_HANDLE || command->type == SCT_EVENT) {
    rest = AnyOneArg(argument, name, sizeof(name));
    if (rest == nullptr) rest = "";
    SkipSpaces(&rest);
    handle = FindUsedHandle(name);
    if (handle == nullptr) return SCENARIO_NO_HANDLE;
    // Armed before the rest is parsed: a command that fails below still
    // leaves its handle armed.
    char label[kWord];
    if (Option(rest, "then", label)) platform::CopyCp949(handle->label, sizeof(handle->label), label);
    handle->command = command;
    if (command->type == SCT_EVENT) handle->eventCode = command->code;
  }
  return ExecuteCommandCode(command->code, handle, rest);
}

int CScenario::ExecuteCommandCode(int32_t code, SCENARIO_HANDLE* h, const char* rest) {
  Words words(rest);
  char w1[kWord], w2[kWord], w3[kWord], opt[kWord];
  SCENARIO_POINT point{0, 0, 0};
  const uint64_t now = m_pClock->TickCount();

  // A point written "x,y,z", or the point a handle of that name stores.
  auto pointOrHandle = [&](const char* word) {
    if (ParsePoint(word, point)) return true;
    if (const SCENARIO_HANDLE* ph = FindUsedHandle(word)) {
      point = SCENARIO_POINT{ph->x, ph->y, ph->z};
      return true;
    }
    return false;
  };
  // "result" handle of the information commands: 1 none given, 0 found, -1 missing.
  auto resultHandle = [&](SCENARIO_HANDLE*& out) {
    out = nullptr;
    if (!Option(rest, "result", opt)) return 1;
    out = FindUsedHandle(opt);
    return out ? 0 : -1;
  };
  // Send record of the data-kind commands: kind word, data code, "name" and
  // "value" handles.
  auto sendRecord = [&](const char* kindWord, const char* codeWord, SCENARIO_SEND& send) {
    int32_t kind = FindDataKind(kindWord);
    if (kind == -1 || codeWord[0] == 0) return false;
    send = MakeSend(kind, ReadInt(codeWord));
    if (Option(rest, "name", opt))
      if (const SCENARIO_HANDLE* nh = FindUsedHandle(opt))
        DoAction(ACTION_OBJECT_NAME, nh->object, 0, nullptr, send.name);
    send.name[sizeof(send.name) - 1] = 0;
    if (Option(rest, "value", opt))
      if (const SCENARIO_HANDLE* vh = FindUsedHandle(opt)) send.extra = vh->value;
    return true;
  };
  // "IF" and the data-control commands: post the "then" jump, or take "else".
  auto branch = [&](bool condition) {
    char label[kWord];
    if (condition) {
      if (Option(rest, "then", label)) PostJump(SEQ_CALL, 0, h->label);
    } else if (Option(rest, "else", label)) {
      platform::CopyCp949(h->label, sizeof(h->label), label);
      PostJump(SEQ_CALL, 0, h->label);
    }
  };
  auto doneOrFailed = [](int32_t answer) { return answer != 0 ? SCENARIO_DONE : SCENARIO_PARSE_FAILED; };

  switch (code) {
    case 10000: {  // GetCurrentDayTime
      words.Next(w1);
      const platform::LocalTime t = m_pClock->LocalNow();
      switch (FindInfo(w1)) {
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
    case 10001: {  // Random
      int32_t low, high;
      if (!words.NextInt(low) || !words.NextInt(high)) return SCENARIO_PARSE_FAILED;
      // An empty or reversed range has no number to draw (and a zero divisor).
      if (high <= low) return SCENARIO_PARSE_FAILED;
      const int64_t span = static_cast<int64_t>(high) - low;
      h->value = static_cast<int32_t>(low + static_cast<int64_t>(m_pRandom->Next()) % span);
      return SCENARIO_DONE;
    }
    case 6000:    // NpcInfo
    case 6001:    // UserInfo
    case 6002: {  // PartyInfo
      words.Next(w1);
      int32_t key = FindInfo(w1);
      if (key == -1) return SCENARIO_PARSE_FAILED;
      SCENARIO_HANDLE* result;
      if (resultHandle(result) < 0) return SCENARIO_NO_HANDLE;
      int32_t value = 0;
      if (code == 6000) {
        DoAction(ACTION_INFO, h->object, key, &point, &value);
      } else {
        DoAction(ACTION_INFO, h->value, key, nullptr, &value);
      }
      if (result != nullptr) {
        result->value = value;
        if (code == 6000) {
          result->x = point.x;
          result->y = point.y;
          result->z = point.z;
        }
      }
      return SCENARIO_DONE;
    }
    case 6005: {  // GetObjectCount
      int32_t zone;
      if (!words.Next(w1) || !words.NextInt(zone)) return SCENARIO_PARSE_FAILED;
      int32_t key = FindInfo(w1);
      if (key == -1) return SCENARIO_PARSE_FAILED;
      SCENARIO_HANDLE* result;
      int found = resultHandle(result);
      if (found < 0) return SCENARIO_NO_HANDLE;
      if (result != nullptr) result->value = DoAction(ACTION_COUNT_OBJECTS, key, zone, nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 6100: {  // MoveNpc
      words.Next(w1);
      words.Next(w2);
      if (!pointOrHandle(w2)) return SCENARIO_PARSE_FAILED;
      DoAction(ACTION_MOVE_NPC, h->object, ReadInt(w1), &point, nullptr);
      return SCENARIO_DONE;
    }
    case 6200:  // ZoneLimit
      return SCENARIO_NO_COMMAND;
    case 26: {  // SendCountH
      int32_t zone = 0;
      bool toZone = Option(rest, "tozone", opt);
      if (toZone && !WordInt(opt, zone)) return SCENARIO_PARSE_FAILED;
      SCENARIO_SEND send = MakeSend(toZone ? DATA_COUNT : 0, h->value);
      DoAction(ACTION_SEND_TO_ZONE, toZone ? zone : 0, Ref(&send), nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 11: {  // IsDeadExA
      if (!words.Next(w1) || !words.Next(w2)) return SCENARIO_WAIT;
      const int32_t npc = std::strcmp(w2, "all") == 0 ? -1 : ReadInt(w2);
      int32_t answer;
      if (std::strcmp(w1, "all") == 0)
        answer = DoAction(ACTION_IS_DEAD_CODE_ALL, npc, 0, nullptr, nullptr);
      else
        answer = DoAction(ACTION_IS_DEAD_IN_ZONE, ReadInt(w1), npc, nullptr, nullptr);
      return answer != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
    }
    case 18:  // KillNpcCodeA
      words.Next(w1);
      DoAction(ACTION_KILL_NPC_CODE, ReadInt(w1), 0, nullptr, nullptr);
      return SCENARIO_DONE;
    case 21:  // StartEventA
    case 20:  // EndEventA
      words.Next(w1);
      DoAction(code == 21 ? ACTION_START_EVENT : ACTION_END_EVENT, ReadInt(w1), 0, nullptr, nullptr);
      return SCENARIO_DONE;
    case 2:  // SendMentA
      DoAction(ACTION_SEND_MENT, Ref(rest), 0, nullptr, nullptr);
      return SCENARIO_DONE;
    case 7: {  // NoticeA
      words.Next(w1);
      const int32_t kind = ReadInt(w1);
      if (kind == DATA_EVENT) {
        words.Next(w2);
        SCENARIO_SEND send = MakeSend(DATA_EVENT, ReadInt(w2));
        DoAction(ACTION_SEND_TO_ALL, 0, Ref(&send), nullptr, nullptr);
      } else if (kind == DATA_ZONE_NOTICE) {
        words.Next(w2);
        words.Next(w3);
        SCENARIO_SEND send = MakeSend(DATA_ZONE_NOTICE, ReadInt(w3));
        DoAction(ACTION_SEND_TO_ZONE, ReadInt(w2), Ref(&send), nullptr, nullptr);
      }
      return SCENARIO_DONE;
    }
    case 10:  // WaitReadyA
      return DoAction(ACTION_HOST_READY, 0, 0, nullptr, nullptr) != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
    case 12:    // MoveZoneToZoneA
    case 13: {  // MoveAllToZoneA
      SCENARIO_MOVE move{};
      if (code == 12 && !words.NextInt(move.source)) return SCENARIO_PARSE_FAILED;
      if (!words.NextInt(move.zone) || !words.Next(w1) || !ParsePoint(w1, point))
        return SCENARIO_PARSE_FAILED;
      move.direction = OptionInt(rest, "dir", 0);
      if (code == 13) move.radius = OptionInt(rest, "rd", 0);
      DoAction(code == 12 ? ACTION_MOVE_ZONE_TO_ZONE : ACTION_MOVE_ALL_TO_ZONE, Ref(&move), 0, &point, nullptr);
      return SCENARIO_DONE;
    }
    case 19: {  // CreateItemA
      SCENARIO_MOVE move{};
      words.Next(w1);
      words.Next(w2);
      words.Next(w3);
      move.source = ReadInt(w1);
      move.zone = ReadInt(w2);
      if (!pointOrHandle(w3)) return SCENARIO_PARSE_FAILED;
      move.radius = OptionInt(rest, "rd", 0);
      move.amount = OptionInt(rest, "amount", 0);
      move.owner = OptionInt(rest, "owner", -1);
      return doneOrFailed(DoAction(ACTION_CREATE_ITEM, Ref(&move), 0, &point, nullptr));
    }
    case 3:  // ZoneResetA
      words.Next(w1);
      DoAction(ACTION_ZONE_RESET, ReadInt(w1), 0, nullptr, nullptr);
      return SCENARIO_DONE;
    case 4: {  // ZoneKillA
      words.Next(w1);
      int32_t summon = 0;
      if (Option(rest, "opt", opt)) {
        if (std::strcmp(opt, "summon") != 0) return SCENARIO_PARSE_FAILED;
        summon = 1;
      }
      DoAction(ACTION_ZONE_KILL, ReadInt(w1), summon, nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 22: {  // OutofNpcinZoneA
      if (!words.Next(w1)) return SCENARIO_PARSE_FAILED;
      int32_t on = 0;
      if (Option(rest, "opt", opt)) {
        on = FindSwitch(opt);
        if (on == -1) return SCENARIO_PARSE_FAILED;
      }
      DoAction(ACTION_OUT_OF_NPC_IN_ZONE, ReadInt(w1), on, nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 23: {  // ZoneNpcActiveA
      int32_t zone;
      if (!words.NextInt(zone) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
      int32_t on = FindSwitch(w2);
      if (on == -1) return SCENARIO_PARSE_FAILED;
      DoAction(ACTION_ZONE_NPC_ACTIVE, zone, on, nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 50: {  // SendToAllA
      words.Next(w1);
      words.Next(w2);
      SCENARIO_SEND send;
      if (!sendRecord(w1, w2, send)) return SCENARIO_PARSE_FAILED;
      if (Option(rest, "signal", opt)) {
        SCENARIO_HANDLE* signal = FindUsedHandle(opt);
        if (signal == nullptr) return SCENARIO_NO_HANDLE;
        signal->eventCode = 50;
        signal->command = m_pCurCommand;
        signal->first = send.kind;
        signal->value = send.value;
        return SCENARIO_DONE;
      }
      DoAction(ACTION_SEND_TO_ALL, 0, Ref(&send), nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 51: {  // SendToZoneA
      int32_t zone;
      if (!words.NextInt(zone) || !words.Next(w1) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
      int32_t kind = FindDataKind(w1);
      if (kind == -1) return SCENARIO_PARSE_FAILED;
      if (Option(rest, "signal", opt)) {
        SCENARIO_HANDLE* signal = FindUsedHandle(opt);
        if (signal == nullptr) return SCENARIO_NO_HANDLE;
        signal->eventCode = 51;
        signal->command = m_pCurCommand;
        signal->first = zone;
        signal->value = kind;
        signal->third = ReadInt(w2);
        return SCENARIO_DONE;
      }
      SCENARIO_SEND send = MakeSend(kind, ReadInt(w2));
      send.extra = OptionInt(rest, "value", -1);
      DoAction(ACTION_SEND_TO_ZONE, zone, Ref(&send), nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 52:    // SendToCharH
    case 55: {  // SendToPartyH
      words.Next(w1);
      words.Next(w2);
      SCENARIO_SEND send;
      if (!sendRecord(w1, w2, send)) return SCENARIO_PARSE_FAILED;
      DoAction(code == 52 ? ACTION_SEND_TO_CHAR : ACTION_SEND_TO_PARTY, h->object, Ref(&send), nullptr, nullptr);
      return SCENARIO_DONE;
    }
    case 2000: {  // SetServerMode
      if (!words.Next(w1) || !words.Next(w2)) return SCENARIO_PARSE_FAILED;
      int32_t key = FindInfo(w1);
      if (key == -1) return SCENARIO_PARSE_FAILED;
      int32_t on = FindSwitch(w2);
      if (on == -1) return SCENARIO_PARSE_FAILED;
      return doneOrFailed(DoAction(ACTION_SERVER_MODE, key, on, nullptr, nullptr));
    }
    case 2001: {  // SetZoneMode
      if (!words.Next(w1) || !words.Next(w2) || !words.Next(w3)) return SCENARIO_PARSE_FAILED;
      int32_t zone;
      if (std::strcmp(w1, "all") == 0) {
        zone = -1;
      } else {
        // -1 means every zone, and only "all" may say so.
        zone = ReadInt(w1);
        if (zone == -1) return SCENARIO_PARSE_FAILED;
      }
      SCENARIO_ZONE_MODE mode{FindInfo(w2), 0};
      if (mode.key == -1) return SCENARIO_PARSE_FAILED;
      mode.on = FindSwitch(w3);
      if (mode.on == -1) return SCENARIO_PARSE_FAILED;
      return doneOrFailed(DoAction(ACTION_ZONE_MODE, zone, Ref(&mode), nullptr, nullptr));
    }
    case 30: {  // SetTimer
      int32_t seconds;
      if (!words.NextInt(seconds) || seconds < 0 || seconds > INT32_MAX / 1000) return SCENARIO_PARSE_FAILED;
      h->startTick = now;
      h->first = static_cast<int32_t>(now);
      h->value = seconds * 1000;
      return SCENARIO_DONE;
    }
    case 24:  // RestoreH
      return SCENARIO_NO_COMMAND;
    case 5:  // ResurrectNpcH
      return SCENARIO_DONE;
    case 1:  // IsDeadNpcH
      return DoAction(ACTION_IS_NPC_DEAD, h->object, 0, nullptr, nullptr) != 0 ? SCENARIO_DONE : SCENARIO_WAIT;
    case 6:     // CreateNpcH
    case 27: {  // AutoCreateNpcA
      SCENARIO_NPC npc{};
      if (!words.NextInt(npc.code) || !words.NextInt(npc.zone) || !words.Next(w1) ||
          !ParsePointText(w1, npc.x, npc.y, npc.z))
        return SCENARIO_PARSE_FAILED;
      npc.radius = OptionInt(rest, "rd", 0);
      npc.direction = OptionInt(rest, "dir", 0);
      npc.reaction = OptionInt(rest, "reaction", 0);
      npc.aiPattern = OptionInt(rest, "aipattern", 7);
      if (Option(rest, "union", opt)) {
        const SCENARIO_HANDLE* unionHandle = FindUsedHandle(opt);
        if (unionHandle == nullptr) return SCENARIO_NO_HANDLE;
        npc.unionValue = unionHandle->value;
      }
      if (code == 6) {
        int32_t answer = DoAction(ACTION_CREATE_NPC, Ref(&npc), npc.radius, nullptr, &h->object);
        if (answer != 0) h->targetKind = TARGET_NPC;
        return doneOrFailed(answer);
      }
      npc.count = OptionInt(rest, "count", 1);
      if (npc.count < 1) npc.count = 1;
      return doneOrFailed(DoAction(ACTION_AUTO_CREATE_NPC, Ref(&npc), Ref(&npc.radius), nullptr, nullptr));
    }
    case 9:  // DestroyNpcH
      DoAction(ACTION_DESTROY_NPC, h->object, 0, nullptr, nullptr);
      return SCENARIO_DONE;
    case 8:   // SayH
    case 16:  // ShoutH
      DoAction(code == 8 ? ACTION_NPC_SAY : ACTION_NPC_SHOUT, h->object, Ref(rest), nullptr, nullptr);
      return SCENARIO_DONE;
    case 209:    // MoveUserToZoneH
    case 200: {  // MovePartyToZoneH
      SCENARIO_MOVE move{};
      if (!words.NextInt(move.zone) || !words.Next(w1) || !ParsePoint(w1, point))
        return SCENARIO_PARSE_FAILED;
      move.direction = OptionInt(rest, "dir", 0);
      move.party = code == 200 ? 1 : 0;
      DoAction(ACTION_MOVE_USER_TO_ZONE, h->object, Ref(&move), &point, nullptr);
      return SCENARIO_DONE;
    }
    case 47: {  // AutoObjCount
      int32_t minimum;
      words.Next(w1);
      int32_t key = FindInfo(w1);
      if (key == -1 || !words.NextInt(minimum)) return SCENARIO_PARSE_FAILED;
      int32_t zone = 0;
      bool toZone = Option(rest, "tozone", opt);
      if (toZone && !WordInt(opt, zone)) return SCENARIO_PARSE_FAILED;
      h->first = key;
      h->value = minimum;
      if (toZone) {
        h->object = zone;
        h->targetKind = TARGET_ZONE;
      }
      return SCENARIO_DONE;
    }
    case 40: {  // TimeLimitE
      int32_t minutes;
      if (!words.NextInt(minutes) || minutes < 0) return SCENARIO_PARSE_FAILED;
      int32_t kind = TARGET_EVERYONE, object = h->object;
      const bool user = Option(rest, "touser", opt);
      if (user || Option(rest, "toparty", opt)) {
        const SCENARIO_HANDLE* target = FindUsedHandle(opt);
        if (target == nullptr) return SCENARIO_NO_HANDLE;
        kind = user ? TARGET_CHARACTER : TARGET_PARTY;
        object = target->object;
      } else if (Option(rest, "tozone", opt)) {
        if (!WordInt(opt, object)) return SCENARIO_PARSE_FAILED;
        kind = TARGET_ZONE;
      }
      h->targetKind = kind;
      h->object = object;
      const uint64_t length = static_cast<uint64_t>(minutes) * 60000u;
      h->startTick = now;
      h->endTick = now + length;
      h->first = static_cast<int32_t>(now);
      h->value = length > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
      return SCENARIO_DONE;
    }
    case 31: {  // NpcSayE
      words.Next(w1);
      const SCENARIO_HANDLE* npc = FindUsedHandle(w1);
      if (npc == nullptr) return SCENARIO_NO_HANDLE;
      platform::CopyCp949(h->label, sizeof(h->label), words.Rest());
      h->object = npc->object;
      return SCENARIO_DONE;
    }
    case 32: {  // IsDeadNpcFromHandleE
      words.Next(w1);
      const SCENARIO_HANDLE* npc = FindUsedHandle(w1);
      if (npc == nullptr) return SCENARIO_NO_HANDLE;
      h->object = npc->object;
      return SCENARIO_DONE;
    }
    case 46: {  // IsDeadNpcFromCodeE
      words.Next(w1);
      // The zone word goes through the information keys first, so a zone
      // number also prints the missing-key line.
      h->first = FindInfo(w1) == INFO_ALL ? -1 : ReadInt(w1);
      int32_t npc;
      h->second = words.NextInt(npc) ? npc : -1;
      return SCENARIO_DONE;
    }
    case 48: {  // ChangeGradeE
      int32_t grade;
      if (!words.NextInt(grade)) return SCENARIO_PARSE_FAILED;
      const int32_t weight = OptionInt(rest, "rand", 1000);
      // The weight divides a random number when the host asks; keep it usable.
      if (weight < 0 || weight == INT32_MAX) return SCENARIO_PARSE_FAILED;
      h->value = grade;
      h->first = weight;
      h->second = OptionInt(rest, "npccode", -1);
      h->third = OptionInt(rest, "zone", -1);
      h->targetKind = TARGET_EVERYONE;
      return SCENARIO_DONE;
    }
    case 34: {  // MoveZoneE
      int32_t a, b;
      if (!words.NextInt(a) || !words.NextInt(b)) return SCENARIO_PARSE_FAILED;
      h->first = a;
      h->value = b;
      return SCENARIO_DONE;
    }
    case 35:  // PortalOffE
      words.Next(w1);
      h->first = ReadInt(w1);
      return SCENARIO_DONE;
    case 36:  // DoorOffE
      words.Next(w1);
      words.Next(w2);
      h->first = Pack16(ReadInt(w1), ReadInt(w2));
      return SCENARIO_DONE;
    case 37: {  // DoorChangeE
      int32_t a, b, c;
      if (!words.NextInt(a) || !words.NextInt(b) || !words.NextInt(c)) return SCENARIO_PARSE_FAILED;
      h->first = c;
      h->value = Pack16(a, b);
      return SCENARIO_DONE;
    }
    case 41:  // JoinE: armed by the common steps; the row itself reports a failure
      return SCENARIO_PARSE_FAILED;
    case 42:  // NpcPickJoinE
      words.Next(w1);
      h->first = ReadInt(w1);
      h->targetKind = TARGET_CHARACTER;
      return SCENARIO_DONE;
    case 45: {  // DoorPickJoinE
      int32_t a, b;
      if (!words.NextInt(a) || !words.NextInt(b)) return SCENARIO_PARSE_FAILED;
      h->first = Pack16(a, b);
      h->targetKind = TARGET_CHARACTER;
      return SCENARIO_DONE;
    }
    case 100: {  // IF
      words.Next(w1);
      words.Next(w2);
      CONTROL_COMMAND condition;
      if (!CompileCondition(w1, w2, &condition)) return SCENARIO_PARSE_FAILED;
      branch(ControlData(h->value, condition.op, condition.value, condition.value2) != 0);
      return SCENARIO_DONE;
    }
    case 1002:    // UserDataControlH
    case 1003: {  // MemberDataControlH
      words.Next(w1);
      words.Next(w2);
      words.Next(w3);
      SCENARIO_CONDITION record{};
      record.infoKey = FindInfo(w1);
      if (record.infoKey <= 0) return SCENARIO_PARSE_FAILED;
      CONTROL_COMMAND condition;
      if (!CompileCondition(w2, w3, &condition)) return SCENARIO_PARSE_FAILED;
      record.op = static_cast<int32_t>(condition.op);
      record.member = code == 1003 ? 1 : 0;
      record.value = condition.value;
      record.value2 = condition.value2;
      branch(DoAction(ACTION_DATA_CONTROL, h->object, Ref(&record), nullptr, nullptr) != 0);
      return SCENARIO_DONE;
    }
    case 25:  // WaitTime
      return h->value != 0 && h->value <= m_pClock->CalendarTime() ? SCENARIO_DONE : SCENARIO_WAIT;
    case 4000: {  // Siege
      words.Next(w1);
      words.Next(w2);
      words.Next(w3);
      const int32_t key = FindInfo(w1);
      if (key == -1) return SCENARIO_PARSE_FAILED;
      SCENARIO_NUMBERS siege{};
      siege.n[0] = ReadInt(w2);  // zone
      switch (key) {
        case INFO_SET_AREGEN_POS:
        case INFO_SET_DREGEN_POS:
        case INFO_SET_NREGEN_POS:
          if (!ParsePoint(w3, point)) return SCENARIO_PARSE_FAILED;
          siege.n[2] = OptionInt(rest, "dir", 0);
          break;
        case INFO_GET_AUNION:
        case INFO_GET_DUNION:
        case INFO_GET_OWNER:
        case INFO_GET_TIME: {
          SCENARIO_HANDLE* out = FindUsedHandle(w3);
          if (out == nullptr) return SCENARIO_NO_HANDLE;
          out->value = DoAction(ACTION_SIEGE, key, Ref(&siege), &point, nullptr);
          return SCENARIO_DONE;
        }
        case INFO_SET_OWNER: {
          const SCENARIO_HANDLE* owner = FindUsedHandle(w3);
          if (owner == nullptr) return SCENARIO_NO_HANDLE;
          siege.n[1] = owner->value;
          break;
        }
        case INFO_STATUS:
        case INFO_AREGEN:
        case INFO_DREGEN:
          siege.n[1] = FindSwitch(w3);
          if (siege.n[1] == -1) return SCENARIO_PARSE_FAILED;
          siege.n[2] = OptionInt(rest, "dir", 0);
          break;
        default:
          break;
      }
      return doneOrFailed(DoAction(ACTION_SIEGE, key, Ref(&siege), &point, nullptr));
    }
    case 5000: {  // UseSkill
      SCENARIO_NUMBERS skill{};
      words.Next(w1);
      words.Next(w2);
      skill.n[0] = ReadInt(w1);
      skill.n[1] = ReadInt(w2);
      int32_t kind;
      if (Option(rest, "tochar", opt)) {
        const SCENARIO_HANDLE* target = FindUsedHandle(opt);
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
      return doneOrFailed(DoAction(ACTION_USE_SKILL, kind, Ref(&skill), nullptr, nullptr));
    }
    case 5001: {  // ShowEffect: a number, a point, a number, a number
      SCENARIO_NUMBERS effect{};
      if (!words.NextInt(effect.n[0]) || !words.Next(w1) || !ParsePoint(w1, point) ||
          !words.NextInt(effect.n[1]) || !words.NextInt(effect.n[2]))
        return SCENARIO_PARSE_FAILED;
      effect.n[3] = OptionInt(rest, "rd", 0);
      return doneOrFailed(DoAction(ACTION_SHOW_EFFECT, 0, Ref(&effect), &point, nullptr));
    }
    case 4001: {  // Force
      words.Next(w1);
      const int32_t key = FindInfo(w1);
      if (key == -1) return SCENARIO_PARSE_FAILED;
      SCENARIO_NUMBERS force{};
      if (key == INFO_FORCE) {
        words.Next(w2);
        words.Next(w3);
        force.n[0] = ReadInt(w2);
        force.n[1] = FindSwitch(w3);
        if (force.n[1] == -1) return SCENARIO_PARSE_FAILED;
        return doneOrFailed(DoAction(ACTION_FORCE, key, Ref(&force), nullptr, nullptr));
      }
      if (key == INFO_FORCE_POS) {
        words.Next(w2);
        words.Next(w3);
        force.n[0] = ReadInt(w2);
        force.n[1] = ReadInt(w3);
        force.n[2] = OptionInt(rest, "dir", 0);
        char word[kWord];
        bool found = false;
        // The point is the first "x,y,z" word after the two numbers.
        while (words.Next(word))
          if (ParsePoint(word, point)) {
            found = true;
            break;
          }
        if (!found) return SCENARIO_PARSE_FAILED;
        return doneOrFailed(DoAction(ACTION_FORCE, key, Ref(&force), &point, nullptr));
      }
      return SCENARIO_DONE;
    }
    default:
      return SCENARIO_NO_COMMAND;
  }
}

int32_t CScenario::DoAction(int32_t action, intptr_t object, intptr_t value, void* data, void* out) {
  if (TestMode(SCENARIO_MODE_CHECK_PARSING)) return 1;
  switch (action) {
    case ACTION_IS_NPC_DEAD:
      return Output(SCENARIO_OUTPUT_QUESTION, m_szCurArgument);
    case ACTION_CREATE_ITEM: {
      const auto* move = reinterpret_cast<const SCENARIO_MOVE*>(object);
      auto* point = static_cast<SCENARIO_POINT*>(data);
      if (move == nullptr || point == nullptr) return 0;
      int x = point->x, y = point->y;
      GetRadianPoint(x, y, move->radius);
      point->x = x;
      point->y = y;
      Print("x: %d, y: %d\n", x, y);
      return 1;
    }
    case ACTION_OBJECT_NAME:
      if (out != nullptr) platform::CopyCp949(static_cast<char*>(out), sizeof(SCENARIO_SEND::name), "TestName");
      return 1;
    case ACTION_COUNT_OBJECTS:
      return 0;
    default:
      return 1;
  }
}

}  // namespace mendrel
