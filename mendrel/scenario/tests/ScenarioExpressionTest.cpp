#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;

struct ExprCase {
  const char* text;
  int32_t value;
  const char* output;  // every line printed, joined
};

// Handles x = 4 and big = INT32_MAX exist in every case.
void RunCases(const ExprCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const ExprCase& c = cases[i];
    Rig rig;
    ASSERT_TRUE(rig.engine.AllocHandle("x"));
    ASSERT_TRUE(rig.engine.AllocHandle("big"));
    rig.engine.FindHandle("x")->value = 4;
    rig.engine.FindHandle("big")->value = INT32_MAX;
    EXPECT_EQ(rig.engine.Evaluate(c.text), c.value) << c.text;
    EXPECT_EQ(rig.owner.All(), c.output) << c.text;
  }
}

TEST(ScenarioExpressionTest, EvaluatesWithTheLanguagesPrioritiesAndVariables) {
  const ExprCase cases[] = {
      {"2+3*4", 14, ""},
      {"10-4-3", 3, ""},  // left to right
      {"(2+3)*4", 20, ""},
      {"7/2", 3, ""},
      {"0-7/2", -3, ""},  // truncates toward zero
      {"1 | 0", 1, ""},
      {"0 | 0", 0, ""},
      {"2 & 3", 1, ""},
      {"x", 4, ""},
      {"x*x+1", 17, ""},
      {"x >= 4", 1, ""},
      {"x > 4", 0, ""},
      {"x == 4", 1, ""},
      {"x != 4", 0, ""},
      {"1 < 2 == 1", 1, ""},       // comparisons share one level, left to right
      {"x > 1 & x < 3", 1, ""},    // "&" binds like a comparison: ((x > 1) & x) < 3
      {"big + 1", INT32_MIN, ""},  // 32-bit arithmetic wraps
      {"", 0, ""},
      {"   ", 0, ""},
      {"y + 1", 0, "Not found Variable. (y)\n"},
      {"x_flag", 4, ""},  // the tokenizer stops at "_" and evaluates as far as it got
      {"2 + my_flag", 0, "Not found Variable. (my)\n"},
      {"5 ? 6", 5, ""},
      {"x ! 1", 4, "Not found value of key. (!)"},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(ScenarioExpressionTest, AssignmentStoresIntoTheHandle) {
  Rig rig;
  ASSERT_TRUE(rig.engine.AllocHandle("x"));
  EXPECT_EQ(rig.engine.Evaluate("x = 5"), 5);
  EXPECT_EQ(rig.engine.FindHandle("x")->value, 5);
  EXPECT_EQ(rig.engine.Evaluate("x = x * 3 + 1"), 16);
  EXPECT_EQ(rig.engine.FindHandle("x")->value, 16);
  EXPECT_TRUE(rig.owner.lines.empty());
}

TEST(ScenarioExpressionTest, FaultsFailAsAParseFailureInsteadOfCrashing) {
  const ExprCase cases[] = {
      {"1/0", 0, "Pasing Failed : 1/0\n"},
      {"x/(x-4)", 0, "Pasing Failed : x/(x-4)\n"},
      {"(0-big-1)/(0-1)", 0, "Pasing Failed : (0-big-1)/(0-1)\n"},  // INT_MIN / -1
      {"5 = 3", 0, "Pasing Failed : 5 = 3\n"},                      // nothing to assign to
      {"+", 0, "Pasing Failed : +\n"},
      {"3 <> 3", 0, "Pasing Failed : 3 <> 3\n"},  // "<" then ">": one operand short
      {"x => 1", 0, "Pasing Failed : x => 1\n"},  // "=" then ">"
      {"(1+2", 0, "Pasing Failed : (1+2\n"},
      {"1+2)", 3, ""},                           // a stray ")" stops at the bottom of the stack
      {"a[1]", 0, "Not found Variable. (a)\n"},  // "[" has no priority row
      {"x[1]", 4, ""},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(ScenarioExpressionTest, DeepExpressionsOverflowTheStacksSafely) {
  Rig rig;
  std::string open(150, '('), sum;
  for (int i = 0; i < 120; ++i) sum += "1+";
  sum += "1";
  EXPECT_EQ(rig.engine.Evaluate((open + "1").c_str()), 0);
  EXPECT_TRUE(rig.engine.EvaluateFailed());
  // 121 values but never more than two pending: fine.
  EXPECT_EQ(rig.engine.Evaluate(sum.c_str()), 121);
  EXPECT_FALSE(rig.engine.EvaluateFailed());
  // A long text fills the token queue; whatever was queued still evaluates.
  std::string huge;
  for (int i = 0; i < 3000; ++i) huge += "1+";
  huge += "1";
  rig.engine.Evaluate(huge.c_str());
  std::string values;
  for (int i = 0; i < 150; ++i) values += "1 ";
  EXPECT_EQ(rig.engine.Evaluate(values.c_str()), 0);
  EXPECT_TRUE(rig.engine.EvaluateFailed());
}

TEST(ScenarioExpressionTest, ConditionsFromOperatorAndValueWords) {
  struct Case {
    const char* op;
    const char* value;
    bool ok;
    uint32_t code;
    int32_t v1, v2;
    const char* output;
  } cases[] = {
      {">", "on", true, 1, 1, 0, ""},
      {">", "5", true, 1, 5, 0, "Not found value of key. (5)"},  // "5" is no switch word
      {">=", "1", true, 3, 1, 0, ""},                            // "1" is one
      {"<", "off", true, 2, 0, 0, ""},                           // 0 falls back to the number: 0
      {"==", "-3", true, 5, -3, 0, "Not found value of key. (-3)"},
      {"!=", "town", true, 6, 1, 0, ""},
      {"<=", "abc", true, 4, 0, 0, "Not found value of key. (abc)"},
      {"<>", "3-7", true, 7, 3, 7, ""},
      {"<>", "3", true, 7, 3, 0, ""},
      {"<>", "x-7", false, 0, 0, 0, ""},
      {"=", "5", false, 0, 0, 0, ""},
      {"=>", "5", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    CONTROL_COMMAND cc{99, 99, 99};
    EXPECT_EQ(rig.engine.CompileCondition(c.op, c.value, &cc), c.ok) << c.op << " " << c.value;
    if (c.ok) {
      EXPECT_EQ(cc.op, c.code) << c.op;
      EXPECT_EQ(cc.value, c.v1) << c.op << " " << c.value;
      EXPECT_EQ(cc.value2, c.v2) << c.op << " " << c.value;
    }
    EXPECT_EQ(rig.owner.All(), c.output) << c.op << " " << c.value;
  }
  Rig rig;
  CONTROL_COMMAND range;
  ASSERT_TRUE(rig.engine.CompileCondition("<>", "3-7", &range));
  EXPECT_EQ(ControlData(3, range.op, range.value, range.value2), 1);
  EXPECT_EQ(ControlData(7, range.op, range.value, range.value2), 1);
  EXPECT_EQ(ControlData(8, range.op, range.value, range.value2), 0);
}

}  // namespace
}  // namespace mendrel
