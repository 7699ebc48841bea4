/*
 * Checks what scenario commands do when their rows run: the result, the host actions they ask for
 * and the handles they change. RunCommand loads one row, fills three handles, ticks once and works
 * out the result from the printed output and the current row. RunCases feeds tables of such cases
 * through it, each on a fresh rig, and then runs a case's own checks on that rig. In the tables
 * the results read 0 done, 1 waiting, 2 parse failed, 3 handle not found and 4 command not found.
 * Tests that need several rows or ticks drive the rig themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;

// Runs one "Set" row against handles h (object 77, value 5), n (an NPC,
// object 9, stored point 7,8,9) and u (a character, object 33, value 44), and
// reports the row's result as the step shows it.
int RunCommand(Rig& rig, int code, const char* argument) {
  EXPECT_TRUE(rig.Load({{SEQ_SET, code, argument}}));
  rig.engine.AllocHandle("h");
  rig.engine.AllocHandle("n");
  rig.engine.AllocHandle("u");
  SCENARIO_HANDLE* h = rig.engine.FindHandle("h");
  h->object = 77;
  h->value = 5;
  SCENARIO_HANDLE* n = rig.engine.FindHandle("n");
  n->object = 9;
  n->x = 7;
  n->y = 8;
  n->z = 9;
  SCENARIO_HANDLE* u = rig.engine.FindHandle("u");
  u->object = 33;
  u->value = 44;
  rig.engine.Tick();
  // The step's result is read back from the printed messages, so the texts searched for here have
  // to match the engine's wording letter for letter.
  const std::string all = rig.owner.All();
  if (all.find("Pasing Failed : ") != std::string::npos) return SCENARIO_PARSE_FAILED;
  if (all.find("Not found handle : ") != std::string::npos) return SCENARIO_NO_HANDLE;
  if (all.find("Not found command : ") != std::string::npos) return SCENARIO_NO_COMMAND;
  // With a single row loaded, no current row means the engine has moved past it. A row that is
  // still current with no failure message is waiting.
  return rig.engine.CurrentRow() == nullptr ? SCENARIO_DONE : SCENARIO_WAIT;
}

SCENARIO_HANDLE& H(Rig& rig, const char* name) { return *rig.engine.FindHandle(name); }
const test::ActionCall& Call(Rig& rig, size_t i = 0) { return rig.engine.calls.at(i); }
bool Printed(Rig& rig, const std::string& text) { return rig.owner.All().find(text) != std::string::npos; }
// The label the next step calls, as its trace line shows it.
std::string PostedCall(Rig& rig) {
  // Earlier output has to go first, because only the first line printed by the next tick is
  // returned. An empty result means that tick printed nothing, so no label was called.
  rig.owner.lines.clear();
  rig.engine.Tick();
  return rig.owner.lines.empty() ? "" : rig.owner.lines[0];
}

struct Case {
  int code;
  const char* argument;
  int result;
  std::vector<int32_t> actions;
  std::function<void(Rig&)> check;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CommandName(c.code)) + " " + c.argument);
    Rig rig;
    EXPECT_EQ(RunCommand(rig, c.code, c.argument), c.result) << rig.owner.All();
    EXPECT_EQ(rig.engine.Actions(), c.actions);
    if (c.check) c.check(rig);
  }
}

// The time cases depend on the rig's clock standing at 21:30 in 2026. Command 10001 takes a lower
// bound and an exclusive upper one, so "3 3" holds no number and fails, while the full int32 span
// works although its width of 4294967295 does not fit an int32.
TEST(ScenarioCommandsTest, ValueCommands) {
  RunCases({
      {10000, "h hour", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 21); }},
      {10000, "h wday", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 5); }},
      {10000, "h Hour", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 21); }},  // lowered at load
      {10000, "h year", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 2026); }},
      {10000, "h min", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 30); }},
      {10000, "h level", 2, {}, nullptr},  // not a time key
      {10000, "ghost day", 3, {}, nullptr},
      {10001, "h 1 7", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 1); }},
      {10001, "h 7 1", 2, {}, nullptr},  // reversed range
      {10001, "h 3 3", 2, {}, nullptr},  // empty range: no zero divisor
      {10001, "h 1", 2, {}, nullptr},
      {10001, "h -2147483648 2147483647", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, INT32_MIN); }},
      {25, "h", 0, {}, nullptr},  // WaitTime: the value is long past
      {6000,
       "n level result h",
       0,
       {ACTION_INFO},
       [](Rig& r) {
         // Object 9 is what handle n holds, and 1 is the value of "level" in InfoKeyList.
         EXPECT_EQ(Call(r).object, 9);
         EXPECT_EQ(Call(r).value, 1);
         EXPECT_EQ(H(r, "h").value, 0);  // the simulator leaves the value at 0
       }},
      {6000, "n bogus", 2, {}, [](Rig& r) { EXPECT_TRUE(Printed(r, "Not found value of key. (bogus)")); }},
      {6000, "n level result ghost", 3, {}, nullptr},
      {6001, "u level", 0, {ACTION_INFO}, [](Rig& r) { EXPECT_EQ(Call(r).object, 44); }},  // the value is the object
      {6005,
       "npc 3 result h",
       0,
       {ACTION_COUNT_OBJECTS},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, INFO_NPC);
         EXPECT_EQ(Call(r).value, 3);
         EXPECT_EQ(H(r, "h").value, 0);  // the simulator counts nothing
       }},
      {6005, "npc 3", 0, {}, nullptr},
      {6005, "npc", 2, {}, nullptr},
      {6005, "chr 3 result h", 2, {}, nullptr},
      {6005, "user 3 result ghost", 3, {}, nullptr},
  });
}

TEST(ScenarioCommandsTest, RandomStaysInsideItsRange) {
  // The upper bound is exclusive, so "1 7" may give 1 to 6, a width of 6. The raw values 5, 6 and
  // 7 lie around that width, and 2147483647 is the largest an int32 can hold.
  for (int32_t r : {0, 1, 5, 6, 7, 2147483647}) {
    Rig second;
    second.random.next = {r};
    ASSERT_TRUE(second.Load({{SEQ_HANDLE, 0, "r"}, {SEQ_SET, 10001, "r 1 7"}}));
    second.Ticks(2);
    int32_t v = second.engine.FindHandle("r")->value;
    EXPECT_GE(v, 1) << r;
    EXPECT_LE(v, 6) << r;
  }
}

// The row passes once the handle's value is no later than the clock: with offset 0 or -1 it is
// through after one tick, with 1 it still stands there.
TEST(ScenarioCommandsTest, WaitTimeWaitsForItsCalendarTime) {
  for (int64_t offset : {0, -1, 1}) {
    Rig rig;
    ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "w"}, {SEQ_SET, 25, "w"}}));
    rig.engine.Tick();
    // Set between the ticks, because w does not exist until the Handle row has run.
    rig.engine.FindHandle("w")->value = static_cast<int32_t>(rig.clock.calendar + offset);
    rig.engine.Tick();
    EXPECT_EQ(rig.engine.CurrentRow() == nullptr, offset <= 0) << offset;
  }
  Rig zero;
  ASSERT_TRUE(zero.Load({{SEQ_HANDLE, 0, "w"}, {SEQ_SET, 25, "w"}}));
  // Here w keeps the 0 of a new handle, and two ticks on the WaitTime row do not get past it.
  zero.Ticks(3);
  EXPECT_NE(zero.engine.CurrentRow(), nullptr);  // 0 never passes
}

// For moving an NPC and creating an item, the place is either x,y,z or the name of a handle, whose
// stored point is then used. A word that is neither fails the row before any action is asked for.
TEST(ScenarioCommandsTest, WorldActions) {
  RunCases({
      {6100,
       "n 3 10,20,30",
       0,
       {ACTION_MOVE_NPC},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, 9);
         EXPECT_EQ(Call(r).value, 3);
         EXPECT_EQ(Call(r).point.y, 20);
       }},
      {6100, "n 3 n", 0, {ACTION_MOVE_NPC}, [](Rig& r) { EXPECT_EQ(Call(r).point.z, 9); }},  // the handle's point
      {6100, "n 3 nowhere", 2, {}, nullptr},
      {6200, "1 level 1,2", 4, {}, nullptr},
      {11, "all 123", 0, {ACTION_IS_DEAD_CODE_ALL}, [](Rig& r) { EXPECT_EQ(Call(r).object, 123); }},
      {11,
       "3 all",
       0,
       {ACTION_IS_DEAD_IN_ZONE},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, 3);
         EXPECT_EQ(Call(r).value, -1);
       }},
      {11, "3 123", 0, {ACTION_IS_DEAD_IN_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).value, 123); }},
      {11, "123", 1, {}, nullptr},  // a single word waits for ever
      {18, "55", 0, {ACTION_KILL_NPC_CODE}, [](Rig& r) { EXPECT_EQ(Call(r).object, 55); }},
      {21, "", 0, {ACTION_START_EVENT}, [](Rig& r) { EXPECT_EQ(Call(r).object, 0); }},
      {20, "7", 0, {ACTION_END_EVENT}, [](Rig& r) { EXPECT_EQ(Call(r).object, 7); }},
      {2, "hello  world", 0, {ACTION_SEND_MENT}, [](Rig& r) { EXPECT_EQ(Call(r).text, "hello  world"); }},
      {7,
       "10001 4",
       0,
       {ACTION_SEND_TO_ALL},
       [](Rig& r) {
         // The first number picks the route. 10001 sends to all and its second number is the data;
         // 10002 sends to a zone, with the zone second and the data third. A 5 matches neither,
         // and the row finishes without an action.
         EXPECT_EQ(Call(r).send.kind, 10001);
         EXPECT_EQ(Call(r).send.value, 4);
       }},
      {7,
       "10002 3 9",
       0,
       {ACTION_SEND_TO_ZONE},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, 3);
         EXPECT_EQ(Call(r).send.value, 9);
       }},
      {7, "5 5", 0, {}, nullptr},
      {10, "", 0, {}, nullptr},
      {12, "1 2 10,20,30 dir 3", 0, {ACTION_MOVE_ZONE_TO_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).point.x, 10); }},
      {12, "1 2 10,20", 2, {}, nullptr},
      {13, "2 10,20,30 rd 4", 0, {ACTION_MOVE_ALL_TO_ZONE}, nullptr},
      {13, "2", 2, {}, nullptr},
      {19, "500 3 nowhere", 2, {}, nullptr},
      {3, "4", 0, {ACTION_ZONE_RESET}, [](Rig& r) { EXPECT_EQ(Call(r).object, 4); }},
      {4, "4 opt summon", 0, {ACTION_ZONE_KILL}, [](Rig& r) { EXPECT_EQ(Call(r).value, 1); }},
      {4, "4", 0, {ACTION_ZONE_KILL}, [](Rig& r) { EXPECT_EQ(Call(r).value, 0); }},
      {4, "4 opt other", 2, {}, nullptr},
      {22, "4 opt town", 0, {ACTION_OUT_OF_NPC_IN_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).value, 1); }},
      {22, "4", 0, {ACTION_OUT_OF_NPC_IN_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).value, 0); }},
      {22, "", 2, {}, nullptr},
      {23, "4 on", 0, {ACTION_ZONE_NPC_ACTIVE}, [](Rig& r) { EXPECT_EQ(Call(r).value, 1); }},
      {23, "4 maybe", 2, {}, nullptr},
      {23, "x on", 2, {}, nullptr},
      {2000,
       "pvp on",
       0,
       {ACTION_SERVER_MODE},
       [](Rig& r) {
         // 17 is the value of "pvp" in InfoKeyList, and "on" becomes 1.
         EXPECT_EQ(Call(r).object, 17);
         EXPECT_EQ(Call(r).value, 1);
       }},
      {2000, "pvp", 2, {}, nullptr},
      {2000, "nokey on", 2, {}, nullptr},
      {2001, "all pvp off", 0, {ACTION_ZONE_MODE}, [](Rig& r) { EXPECT_EQ(Call(r).object, -1); }},
      {2001, "-1 pvp off", 2, {}, nullptr},  // every zone is "all", never -1
      {2001, "3 pvp", 2, {}, nullptr},
      {24, "h", 4, {}, nullptr},
      {5, "h", 0, {}, nullptr},
      {6,
       "h 100 1 10,20,30 rd 5 dir 2 reaction 3 union u",
       0,
       {ACTION_CREATE_NPC},
       [](Rig& r) {
         // The options stand in another order than in the command's syntax text, so each is found
         // by its word and not by its position.
         EXPECT_EQ(Call(r).value, 5);  // the radius
         EXPECT_EQ(H(r, "h").targetKind, TARGET_NPC);
       }},
      {6, "h 100 1 10,20", 2, {}, nullptr},  // a point of two numbers
      {6, "h 100 1 1,2,3 union ghost", 3, {}, nullptr},
      {27, "100 1 1,2,3 count 0", 0, {ACTION_AUTO_CREATE_NPC}, nullptr},
      {9, "n", 0, {ACTION_DESTROY_NPC}, [](Rig& r) { EXPECT_EQ(Call(r).object, 9); }},
      {8, "n hi there", 0, {ACTION_NPC_SAY}, [](Rig& r) { EXPECT_EQ(Call(r).text, "hi there"); }},
      {16, "n hey", 0, {ACTION_NPC_SHOUT}, [](Rig& r) { EXPECT_EQ(Call(r).text, "hey"); }},
      {209, "u 3 1,2,3", 0, {ACTION_MOVE_USER_TO_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).object, 33); }},
      {200, "u 3 1,2,3", 0, {ACTION_MOVE_USER_TO_ZONE}, nullptr},
      {200, "u 3", 2, {}, nullptr},
      {4000, "setaregenpos 3 1,2,3 dir 1", 0, {ACTION_SIEGE}, [](Rig& r) { EXPECT_EQ(Call(r).point.z, 3); }},
      {4000, "setaregenpos 3 1,2", 2, {}, nullptr},
      {4000, "getowner 3 h", 0, {ACTION_SIEGE}, [](Rig& r) { EXPECT_EQ(H(r, "h").value, 1); }},
      {4000, "getowner 3 ghost", 3, {}, nullptr},
      {4000, "setowner 3 h", 0, {ACTION_SIEGE}, nullptr},
      {4000, "status 3 on", 0, {ACTION_SIEGE}, nullptr},
      {4000, "status 3 maybe", 2, {}, nullptr},
      {4000, "level 3", 0, {ACTION_SIEGE}, nullptr},
      {4000, "bogus 3", 2, {}, nullptr},
      {5000, "1 2 tochar u", 0, {ACTION_USE_SKILL}, [](Rig& r) { EXPECT_EQ(Call(r).object, 1); }},
      {5000, "1 2 tozoneuser 4", 0, {ACTION_USE_SKILL}, [](Rig& r) { EXPECT_EQ(Call(r).object, 3); }},
      {5000, "1 2 topointnpc 1,2,3", 0, {ACTION_USE_SKILL}, [](Rig& r) { EXPECT_EQ(Call(r).object, 8); }},
      {5000, "1 2", 2, {}, nullptr},
      {5000, "1 2 tochar ghost", 2, {}, nullptr},
      {5001, "1 10,20,30 2 3 rd 4", 0, {ACTION_SHOW_EFFECT}, [](Rig& r) { EXPECT_EQ(Call(r).point.x, 10); }},
      {5001, "1 10,20,30 2", 2, {}, nullptr},
      {4001, "level 3", 0, {}, nullptr},  // "level" is information key 1: nothing to do
      {4001, "force 3 on", 0, {ACTION_FORCE}, nullptr},
      {4001, "force 3 maybe", 2, {}, nullptr},
      {4001, "forcepos 1 2 dir 4 10,20,30", 0, {ACTION_FORCE}, [](Rig& r) { EXPECT_EQ(Call(r).point.y, 20); }},
      {4001, "forcepos 1 2", 2, {}, nullptr},
      {4001, "bogus", 2, {}, nullptr},
  });
}

// For command 50, extra stays -1 when no value is given or its handle is missing, and a missing
// name handle is tolerated too. A missing signal handle, in contrast, fails the row with 3.
TEST(ScenarioCommandsTest, SendCommandsBuildTheirRecords) {
  RunCases({
      {26,
       "h tozone 4",
       0,
       {ACTION_SEND_TO_ZONE},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, 4);
         EXPECT_EQ(Call(r).send.kind, DATA_COUNT);
         EXPECT_EQ(Call(r).send.value, 5);
       }},
      {26, "h", 0, {ACTION_SEND_TO_ZONE}, [](Rig& r) { EXPECT_EQ(Call(r).send.kind, 0); }},
      {26, "h tozone x", 2, {}, nullptr},
      {50,
       "msg 12",
       0,
       {ACTION_SEND_TO_ALL},
       [](Rig& r) {
         EXPECT_EQ(Call(r).send.kind, DATA_MESSAGE);
         EXPECT_EQ(Call(r).send.value, 12);
         EXPECT_EQ(Call(r).send.extra, -1);
         EXPECT_STREQ(Call(r).send.name, "");
       }},
      {50,
       "msg 12 name u value h",
       0,
       {ACTION_OBJECT_NAME, ACTION_SEND_TO_ALL},
       [](Rig& r) {
         // The name is fetched from the host first, by u's object 33, since the record must hold
         // it before it is sent. After "value", a handle name gives that handle's value, here 5; a
         // plain number is taken as it is, as the 9 in a command 51 case shows.
         EXPECT_EQ(Call(r, 0).object, 33);
         EXPECT_STREQ(Call(r, 1).send.name, "TestName");
         EXPECT_EQ(Call(r, 1).send.extra, 5);
       }},
      {50, "msg 12 name ghost value ghost", 0, {ACTION_SEND_TO_ALL}, [](Rig& r) { EXPECT_EQ(Call(r).send.extra, -1); }},
      {50, "bogus 12", 2, {}, nullptr},
      {50,
       "msg 12 signal h",
       0,
       {},
       [](Rig& r) {
         // With signal nothing is sent now; the handle is armed with the command's code and keeps
         // the data for it.
         EXPECT_EQ(H(r, "h").eventCode, 50);
         EXPECT_EQ(H(r, "h").first, DATA_MESSAGE);
         EXPECT_EQ(H(r, "h").value, 12);
         EXPECT_EQ(H(r, "h").command, FindScenarioCommand(50));
       }},
      {50, "msg 12 signal ghost", 3, {}, nullptr},
      {51,
       "3 ctr 7 value 9",
       0,
       {ACTION_SEND_TO_ZONE},
       [](Rig& r) {
         EXPECT_EQ(Call(r).object, 3);
         EXPECT_EQ(Call(r).send.kind, DATA_CONTROL);
         EXPECT_EQ(Call(r).send.extra, 9);
       }},
      {51,
       "3 ctr 7 signal h",
       0,
       {},
       [](Rig& r) {
         // The zone comes before the data here, so the fields shift against command 50: first is
         // the zone 3, value the data kind and third the code 7, where command 50 has the kind in
         // first and the code in value.
         EXPECT_EQ(H(r, "h").eventCode, 51);
         EXPECT_EQ(H(r, "h").first, 3);
         EXPECT_EQ(H(r, "h").value, DATA_CONTROL);
         EXPECT_EQ(H(r, "h").third, 7);
       }},
      {51, "3 ctr", 2, {}, nullptr},
      {52, "u msg 1", 0, {ACTION_SEND_TO_CHAR}, [](Rig& r) { EXPECT_EQ(Call(r).object, 33); }},
      {55, "u msg 1", 0, {ACTION_SEND_TO_PARTY}, [](Rig& r) { EXPECT_EQ(Call(r).object, 33); }},
      {55, "u", 2, {}, nullptr},
  });
}

// These rows mostly finish at once and leave their condition in the handle, with eventCode saying
// what is armed. A row can fail on a later argument with eventCode already set, as a 30 and a 41
// case show, so a failed row does not mean an unarmed handle.
TEST(ScenarioCommandsTest, EventCommandsArmTheirHandle) {
  RunCases({
      {30,
       "h 10 then tick",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").eventCode, 30);
         EXPECT_STREQ(H(r, "h").label, "tick");
         // The delay is given in seconds and kept in milliseconds, so 10 becomes 10000.
         EXPECT_EQ(H(r, "h").value, 10000);
         EXPECT_EQ(H(r, "h").startTick, r.clock.ticks);
       }},
      {30, "h soon then tick", 2, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").eventCode, 30); }},  // armed all the same
      {47,
       "h npc 0 tozone 4 then done",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").first, INFO_NPC);
         EXPECT_EQ(H(r, "h").object, 4);
         EXPECT_EQ(H(r, "h").targetKind, TARGET_ZONE);
       }},
      {47, "h chr 0", 2, {}, nullptr},
      {47, "h npc x", 2, {}, nullptr},
      {40,
       "h 1 then over touser u",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").targetKind, TARGET_CHARACTER);
         EXPECT_EQ(H(r, "h").object, 33);
         // One minute is 60 * 1000 = 60000 ticks, added to the current tick.
         EXPECT_EQ(H(r, "h").endTick, r.clock.ticks + 60000);
       }},
      {40, "h 1 toparty u", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").targetKind, TARGET_PARTY); }},
      {40,
       "h 1 tozone 6",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").targetKind, TARGET_ZONE);
         // tozone takes a plain number, so object is the 6 itself, whereas touser looks up a
         // handle and stores its object, 33 for u.
         EXPECT_EQ(H(r, "h").object, 6);
       }},
      {40, "h 1 toparty ghost", 3, {}, nullptr},
      {40, "h x", 2, {}, nullptr},
      {31,
       "h n hello  all",
       0,
       {},
       [](Rig& r) {
         EXPECT_STREQ(H(r, "h").label, "hello  all");
         EXPECT_EQ(H(r, "h").object, 9);
       }},
      {31, "h ghost hi", 3, {}, nullptr},
      {32,
       "h n then gone",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").object, 9);
         EXPECT_STREQ(H(r, "h").label, "gone");
       }},
      {32, "h ghost then gone", 3, {}, nullptr},
      {46,
       "h all 123 then x",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").first, -1);
         EXPECT_EQ(H(r, "h").second, 123);
         EXPECT_FALSE(Printed(r, "Not found value of key."));
       }},
      {46,
       "h 3",
       0,
       {},
       [](Rig& r) {
         // One number alone is taken as the zone, with -1 for the code. A message is printed, yet
         // the row still finishes with 0.
         EXPECT_EQ(H(r, "h").first, 3);
         EXPECT_EQ(H(r, "h").second, -1);
         EXPECT_TRUE(Printed(r, "Not found value of key. (3)"));
       }},
      {48,
       "h 4 rand 10 npccode 7 zone 2",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").value, 4);
         EXPECT_EQ(H(r, "h").first, 10);
         EXPECT_EQ(H(r, "h").second, 7);
         EXPECT_EQ(H(r, "h").third, 2);
       }},
      {48,
       "h 4",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").first, 1000);
         EXPECT_EQ(H(r, "h").second, -1);
         EXPECT_EQ(H(r, "h").third, -1);
       }},
      {48, "h 4 rand -1", 2, {}, nullptr},
      {34,
       "h 3 4",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").first, 3);
         EXPECT_EQ(H(r, "h").value, 4);
       }},
      {34, "h 3", 2, {}, nullptr},
      {35, "h 6", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").first, 6); }},
      {36, "h 1 2", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").first, 0x20001); }},
      {37,
       "h 1 2 3",
       0,
       {},
       [](Rig& r) {
         // The first two numbers are packed into one value, the second in the upper 16 bits: 2 *
         // 65536 + 1 = 0x20001. The third number goes to first.
         EXPECT_EQ(H(r, "h").first, 3);
         EXPECT_EQ(H(r, "h").value, 0x20001);
       }},
      {37, "h 1 2", 2, {}, nullptr},
      {41, "h", 2, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").eventCode, 41); }},  // armed, and the row fails
      {42,
       "h 100 then j",
       0,
       {},
       [](Rig& r) {
         EXPECT_EQ(H(r, "h").first, 100);
         EXPECT_EQ(H(r, "h").targetKind, TARGET_CHARACTER);
       }},
      {45, "h 1 2 then j", 0, {}, [](Rig& r) { EXPECT_EQ(H(r, "h").first, 0x20001); }},
      {45, "h 1", 2, {}, nullptr},
  });
}

// h holds 5, so "> 3" takes the then label and "< 3" the else label, and "<> 1-9" is true because
// 5 lies within 1 to 9. A single "=" is not accepted as a comparison. The jump itself happens on
// the following tick, which is why PostedCall ticks once more.
TEST(ScenarioCommandsTest, ConditionCommandsPostTheirJumps) {
  RunCases({
      {100, "h > 3 then big else small", 0, {}, [](Rig& r) { EXPECT_EQ(PostedCall(r), "Call Arg: big\n"); }},
      {100,
       "h < 3 then big else small",
       0,
       {},
       [](Rig& r) {
         EXPECT_STREQ(H(r, "h").label, "small");
         EXPECT_EQ(PostedCall(r), "Call Arg: small\n");
       }},
      {100, "h < 3 then big", 0, {}, [](Rig& r) { EXPECT_EQ(PostedCall(r), ""); }},
      {100, "h <> 1-9 then in", 0, {}, [](Rig& r) { EXPECT_EQ(PostedCall(r), "Call Arg: in\n"); }},
      {100, "h = 3", 2, {}, nullptr},
      {1002,
       "u level > 3 then a else b",
       0,
       {ACTION_DATA_CONTROL},
       [](Rig& r) { EXPECT_EQ(PostedCall(r), "Call Arg: a\n"); }},
      {1003, "u level > 3 then a", 0, {ACTION_DATA_CONTROL}, nullptr},
      {1002, "u bogus > 3", 2, {}, nullptr},
      {1002, "u level = 3", 2, {}, nullptr},
  });
  // A host that answers "false" takes the else label.
  Rig rig;
  // Commands 1002 and 1003 leave the comparison to the host and choose the label by its answer.
  rig.engine.forced = {{ACTION_DATA_CONTROL, 0}};
  ASSERT_EQ(RunCommand(rig, 1003, "u level > 3 then a else b"), 0);
  EXPECT_EQ(PostedCall(rig), "Call Arg: b\n");
}

TEST(ScenarioCommandsTest, CreateItemScattersWithinItsRadius) {
  for (int i = 0; i < 20; ++i) {
    Rig rig;
    ASSERT_EQ(RunCommand(rig, 19, "500 3 100,200,0 rd 10"), 0);
    ASSERT_EQ(rig.engine.Actions(), (std::vector<int32_t>{ACTION_CREATE_ITEM}));
    const SCENARIO_POINT p = Call(rig).point;
    // With radius 10 the offset may run from -9 to +10, so 100 gives 91 to 110 and 200 gives 191
    // to 210.
    EXPECT_GE(p.x, 91);
    EXPECT_LE(p.x, 110);
    EXPECT_GE(p.y, 191);
    EXPECT_LE(p.y, 210);
    // The point printed is the scattered one that was passed to the host, not the one in the
    // argument.
    EXPECT_EQ(rig.owner.lines.back(), "x: " + std::to_string(p.x) + ", y: " + std::to_string(p.y) + "\n");
  }
  Rig failing;
  failing.engine.forced = {{ACTION_CREATE_ITEM, 0}};
  EXPECT_EQ(RunCommand(failing, 19, "500 3 n"), 2);  // a host that refuses fails the row
}

// Naming CScenario in these calls skips the rig's own DoAction and reaches the built-in simulator.
// It answers 0 for counting and item creation and 1 for the zone reset. Once check mode is set,
// the counting and the NPC question both answer 1.
TEST(ScenarioCommandsTest, SimulatorAnswersAndCheckMode) {
  Rig rig;
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_COUNT_OBJECTS, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_CREATE_ITEM, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_ZONE_RESET, 1, 0, nullptr, nullptr), 1);
  char name[32] = "";
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_OBJECT_NAME, 1, 0, nullptr, name), 1);
  EXPECT_STREQ(name, "TestName");
  // The one prepared answer is used by the first question; the second finds none left and gets 0.
  rig.owner.answers = {1};
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_IS_NPC_DEAD, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_IS_NPC_DEAD, 1, 0, nullptr, nullptr), 0);
  rig.engine.SetMode(SCENARIO_MODE_CHECK_PARSING);
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_COUNT_OBJECTS, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(rig.engine.CScenario::DoAction(ACTION_IS_NPC_DEAD, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(rig.owner.questions.size(), 2u);  // check mode asks nobody
}

}  // namespace
}  // namespace mendrel

namespace mendrel {
namespace {

// Every command of the table reaches a handler of its own; only the two the
// tool does not carry out answer as unknown.
TEST(ScenarioCommandsTest, EveryCommandOfTheTableHasItsHandler) {
  // Walking the table itself means a newly added command is tested without a change here.
  for (const SCENARIO_COMMAND* c = ScenarioCommandTable; c->code != 0; ++c) {
    test::Rig rig;
    const bool handle = c->type == SCT_HANDLE || c->type == SCT_EVENT;
    const int result = RunCommand(rig, c->code, handle ? "h 1 2 3" : "1 2 3");
    const bool unknownByDesign = c->code == CMD_ZONE_LIMIT || c->code == CMD_RESTORE_H;
    // Any other result is accepted: a failed parse or a missing handle still shows that a handler
    // was reached.
    EXPECT_EQ(result == SCENARIO_NO_COMMAND, unknownByDesign) << c->name;
  }
}

}  // namespace
}  // namespace mendrel
