// Armed event handles: the periodic checks of every tick, the host's questions
// (module message 4), queued host events against the watch table, and the data
// the engine sends to players by itself.
#include <cstring>

#include "mendrel/scenario/Scenario.h"

namespace mendrel {

namespace {
// Two 16-bit values share one handle field: 0x00030005 splits into 5 and 3. Going through unsigned
// keeps a negative field from sign-extending.
uint32_t Low16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }
uint32_t High16(int32_t v) { return (static_cast<uint32_t>(v) >> 16) & 0xFFFFu; }
}  // namespace

// The action receives the address of a local record as an integer, so that address is valid only
// until this function returns. The object is ignored when sending to everyone, and an unknown
// target kind sends nothing.
bool CScenario::SendDataTo(int32_t targetKind, int32_t object, int32_t dataKind, int32_t value) {
  SCENARIO_SEND send;
  std::memset(&send, 0, sizeof(send));
  send.kind = dataKind;
  send.value = value;
  const intptr_t record = reinterpret_cast<intptr_t>(&send);
  switch (targetKind) {
    case TARGET_EVERYONE: return DoAction(ACTION_SEND_TO_ALL, 0, record, nullptr, nullptr) != 0;
    case TARGET_CHARACTER: return DoAction(ACTION_SEND_TO_CHAR, object, record, nullptr, nullptr) != 0;
    case TARGET_PARTY: return DoAction(ACTION_SEND_TO_PARTY, object, record, nullptr, nullptr) != 0;
    case TARGET_ZONE: return DoAction(ACTION_SEND_TO_ZONE, object, record, nullptr, nullptr) != 0;
    default: return false;
  }
}

// A null command marks a slot to skip. The others run once their nextCheck has come, and what they
// do then depends on eventCode.
void CScenario::CheckEvents() {
  for (SCENARIO_HANDLE& h : m_Handles) {
    if (h.command == nullptr) continue;
    const uint64_t now = m_pClock->TickCount();
    if (h.nextCheck > now) continue;
    // The next check counts from now rather than from the missed due time, so late ticks are not
    // made up: due at 1000 with period 500 but reached at 1200, it is next due at 1700. A period
    // of zero or less makes it due on each call.
    h.nextCheck = now + static_cast<uint64_t>(h.command->period > 0 ? h.command->period : 0);
    switch (h.eventCode) {
      case 30:  // SetTimer: repeats until the handle is freed
        // With startTick 1000 and value 300 the jump is posted at the first check at or after
        // 1300, and the next interval starts from that check.
        if (now >= h.startTick + static_cast<uint64_t>(h.value > 0 ? h.value : 0)) {
          h.startTick = now;
          h.first = static_cast<int32_t>(now);
          PostJump(SEQ_CALL, 0, h.label);
        }
        break;
      case 31:  // NpcSayE
        // Here the label is handed to the action as a pointer instead of serving as a jump target,
        // and the slot stays armed.
        DoAction(ACTION_NPC_SAY, h.object, reinterpret_cast<intptr_t>(h.label), nullptr, nullptr);
        break;
      case 32:  // IsDeadNpcFromHandleE
        if (DoAction(ACTION_IS_NPC_DEAD, h.object, 0, nullptr, nullptr) != 0) {
          char label[sizeof(h.label)];
          std::memcpy(label, h.label, sizeof(label));
          SeqCall(label);
          FreeSlot(h);
        }
        break;
      case 40: {  // TimeLimitE
        SendDataTo(h.targetKind, h.object, DATA_EVENT, 5);
        // The comparison comes first because an unsigned subtraction past the end would wrap to a
        // huge number. With endTick 5000, a check at 4200 sends 800; one at 5100 sends 0, then
        // posts the jump and frees the slot.
        const uint64_t left = h.endTick > now ? h.endTick - now : 0;
        SendDataTo(h.targetKind, h.object, DATA_TIME_LEFT, left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left));
        if (now >= h.endTick) {
          // The jump is posted before the slot is freed because its label is read from that slot.
          PostJump(SEQ_CALL, 0, h.label);
          FreeSlot(h);
        }
        break;
      }
      case 47: {  // AutoObjCount
        const int32_t count = DoAction(ACTION_COUNT_OBJECTS, h.first, h.object, nullptr, nullptr);
        SendDataTo(h.targetKind, h.object, DATA_EVENT, 7);
        SendDataTo(h.targetKind, h.object, DATA_COUNT, count);
        // Fires once the count has fallen to the limit: with value 2, a count of 3 keeps waiting
        // and 2 posts the jump. The current count is sent first either way.
        if (count <= h.value) {
          PostJump(SEQ_CALL, 0, h.label);
          FreeSlot(h);
        }
        break;
      }
      default: break;
    }
  }
}

// The answer is both input and output: some cases compare the host's value before replacing it.
// Without an answer pointer they work on a local zero. Cases that return end the search; those
// that only set handled let later slots react too.
bool CScenario::OnServerEvent(SCENARIO_QUERY* query) {
  if (query == nullptr) return false;
  int32_t dummy = 0;
  int32_t& answer = query->answer ? *query->answer : dummy;
  bool handled = false;
  for (SCENARIO_HANDLE& h : m_Handles) {
    if (h.command == nullptr || h.command->param != query->kind) continue;
    switch (h.eventCode) {
      case 34:  // MoveZoneE
        // Returning at once keeps redirections from chaining: with one handle mapping 3 to 7 and
        // another 7 to 9, an incoming 3 becomes 7 and stays so.
        if (answer == h.first) {
          answer = h.value;
          return true;
        }
        break;
      case 35:  // PortalOffE
        answer = query->a == h.first ? 0 : 1;
        return true;
      case 36:  // DoorOffE
        answer =
            (static_cast<uint32_t>(query->a) == Low16(h.first) && static_cast<uint32_t>(query->b) == High16(h.first))
                ? 0
                : 1;
        return true;
      case 37:  // DoorChangeE
        // Unlike the case above, the high half is compared with the incoming answer, not with
        // query->b.
        if (static_cast<uint32_t>(query->a) == Low16(h.first) && static_cast<uint32_t>(answer) == High16(h.first)) {
          answer = h.value;
          return true;
        }
        break;
      case 41: {  // JoinE: once
        h.object = query->object;
        // Cleared before the call, so this slot no longer matches a case even if the called code
        // leads back here. The object is stored earlier so that it is in the handle when the label
        // runs.
        h.eventCode = 0;
        char label[sizeof(h.label)];
        std::memcpy(label, h.label, sizeof(label));
        SeqCall(label);
        handled = true;
        break;
      }
      case 42: {  // NpcPickJoinE
        if (query->a != h.first) return handled;
        h.object = query->object;
        char label[sizeof(h.label)];
        std::memcpy(label, h.label, sizeof(label));
        SeqCall(label);
        handled = true;
        break;
      }
      case 45:  // DoorPickJoinE
        if (static_cast<uint32_t>(query->a) == Low16(h.first) && static_cast<uint32_t>(query->b) == High16(h.first)) {
          h.object = query->object;
          PostJump(SEQ_CALL, 0, h.label);
          answer = 1;
          handled = true;
          break;
        }
        answer = 0;
        return true;
      case 46:  // IsDeadNpcFromCodeE
        // A stored -1 accepts any value: first -1 with second 4 reacts to every query whose b is
        // 4. The slot is not freed, so it can fire again.
        if ((h.first == -1 || h.first == query->a) && (h.second == -1 || h.second == query->b)) {
          PostJump(SEQ_CALL, 0, h.label);
          return true;
        }
        break;
      case 48: {  // ChangeGradeE
        // Widening to 64 bits keeps first + 1 from overflowing, and the test below it rejects a
        // zero divisor, which first -1 would give. With first 3 the divisor is 4, so only random
        // numbers divisible by 4 pass; first 0 lets all through.
        const int64_t divisor = static_cast<int64_t>(h.first) + 1;
        if (divisor > 0 && static_cast<int64_t>(m_pRandom->Next()) % divisor == 0 &&
            (h.second == -1 || h.second == query->a) && (h.third == -1 || h.third == query->b)) {
          answer = h.value;
          handled = true;
        }
        break;
      }
      case 50:  // signal of SendToAllA
        SendDataTo(TARGET_CHARACTER, query->object, h.first, h.value);
        handled = true;
        break;
      case 51:  // signal of SendToZoneA
        // The fields shift by one against the case above: first is the zone to match, value the
        // data kind and third the data value.
        if (query->zone == h.first) {
          SendDataTo(TARGET_CHARACTER, query->object, h.value, h.third);
          handled = true;
        }
        break;
      default: break;
    }
  }
  return handled;
}

bool CScenario::QueueHostEvent(const SCENARIO_EVENT* event) {
  if (event == nullptr) return false;
  return m_HostEvents.Push(event, sizeof(*event)) != 0;
}

// Takes at most one event per call. False means none was pulled, while true says nothing about a
// match. Several watches may match the same event, and each posts its own jump.
bool CScenario::ProcessHostEvents() {
  SCENARIO_EVENT event;
  if (!m_HostEvents.Pull(&event, sizeof(event), 1)) return false;
  for (const SCENARIO_WATCH& w : m_Watch) {
    if (!w.used || w.kind != event.kind) continue;
    bool match = true;
    // Each mask bit selects one value to compare: mask 5 checks values 0 and 2, and mask 0 accepts
    // any event of the right kind.
    for (int i = 0; i < 4; ++i)
      if ((w.mask & (1 << i)) != 0 && w.values[i] != event.values[i]) match = false;
    if (match) PostJump(SEQ_CALL, 0, w.label);
  }
  return true;
}

}  // namespace mendrel
