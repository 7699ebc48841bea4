/*
 * Compiles small scenario scripts and compares the resulting rows, written out as text, with
 * expected listings. A script goes in through the rig's Load; Listing then walks the compiled rows
 * and Show turns each into one string, so a mismatch prints readably. Refused scripts are checked
 * through the line sent to the owner and the empty, stopped state of the engine. The table-driven
 * tests build a fresh rig per case, which keeps printed lines and engine state apart. The last
 * test also ticks the engine, to prove that rows at the nesting limit can be reached.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;
using test::Row;

// One compiled row written as text: "jif(x,_L1)", "goto _L2", "label _L1", or
// "<sequence>:<command>:<argument>" for rows that pass through unchanged.
std::string Show(const COMPILED_ROW& r) {
  // A conditional jump keeps its condition in argument and its target in label, so both are shown.
  // This test and the expression one look at the command too, because other control rows share the
  // same sequence and must fall through to the numeric form.
  if (r.sequence == SEQ_CONTROL && r.command == CTRL_JUMP_IF_FALSE)
    return std::string("jif(") + r.argument + "," + r.label + ")";
  if (r.sequence == SEQ_GOTO) return std::string("goto ") + r.argument;
  if (r.sequence == SEQ_LABEL) return std::string("label ") + r.argument;
  if (r.sequence == SEQ_CONTROL && r.command == CTRL_EXPRESSION) return std::string("expr ") + r.argument;
  return std::to_string(r.sequence) + ":" + std::to_string(r.command) + ":" + r.argument;
}

std::vector<std::string> Listing(CScenario& engine) {
  std::vector<std::string> out;
  for (int i = 0; i < engine.CompiledCount(); ++i) out.push_back(Show(*engine.CompiledRow(i)));
  return out;
}

constexpr int C = SEQ_CONTROL;
constexpr int S = SEQ_SET;

// If takes two labels: one for its false exit and one for the common end. In the first case they
// are _L1 and _L2, so Else If gets _L3 for its own false exit. End writes the current false label
// and then the common end, which is why _L3 appears twice there and why a plain If still yields
// "label _L1", "label _L2". While uses _L1 for the loop head and _L2 for the way out.
TEST(ScenarioCompilerTest, BlockShapesCompileToLabelsAndJumps) {
  struct Case {
    const char* name;
    std::vector<Row> source;
    std::vector<std::string> compiled;
  } cases[] = {
      {"if-elseif-else",
       {{C, CTRL_IF, "x"},
        {S, 2, "one"},
        {C, CTRL_ELSE_IF, "y"},
        {S, 2, "two"},
        {C, CTRL_ELSE, ""},
        {S, 2, "three"},
        {C, CTRL_END, ""}},
       {"jif(x,_L1)", "1:2:one", "goto _L2", "label _L1", "jif(y,_L3)", "1:2:two", "goto _L2", "label _L3", "1:2:three",
        "label _L3", "label _L2"}},
      {"if-end",
       {{C, CTRL_IF, "a > 1"}, {S, 2, "body"}, {C, CTRL_END, ""}, {SEQ_END, 0, ""}},
       {"jif(a > 1,_L1)", "1:2:body", "label _L1", "label _L2", "5:0:"}},
      {"while",
       {{C, CTRL_WHILE, "c"}, {S, 2, "body"}, {C, CTRL_END, ""}},
       {"label _L1", "jif(c,_L2)", "1:2:body", "goto _L1", "label _L2"}},
      {"if inside while",
       {{C, CTRL_WHILE, "c"}, {C, CTRL_IF, "d"}, {S, 2, "b"}, {C, CTRL_END, ""}, {C, CTRL_END, ""}},
       {"label _L1", "jif(c,_L2)", "jif(d,_L3)", "1:2:b", "label _L3", "label _L4", "goto _L1", "label _L2"}},
      {"dropped controls and expressions",
       {{C, CTRL_SWITCH, "s"},
        {C, CTRL_CASE, "1"},
        {C, CTRL_BREAK, ""},
        {C, CTRL_CONTINUE, ""},
        {C, 99, "?"},
        {C, CTRL_EXPRESSION, "x = 1"},
        {SEQ_LABEL, 0, "top"}},
       {"expr x = 1", "label top"}},
      {"else after else is kept",
       {{C, CTRL_IF, "x"}, {C, CTRL_ELSE, ""}, {S, 2, "a"}, {C, CTRL_ELSE, ""}, {S, 2, "b"}, {C, CTRL_END, ""}},
       {"jif(x,_L1)", "goto _L2", "label _L1", "1:2:a", "goto _L2", "label _L1", "1:2:b", "label _L1", "label _L2"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // A refused load leaves the whole test here, since there would be no listing to compare; the
    // checks below only record a failure and let later cases run.
    ASSERT_TRUE(rig.Load(c.source)) << c.name << "\n" << rig.owner.All();
    EXPECT_EQ(Listing(rig.engine), c.compiled) << c.name;
    // A successful compile prints nothing.
    EXPECT_TRUE(rig.owner.lines.empty()) << c.name;
  }
}

// One If and End pair uses up two labels, so a counter that carried on between loads would give
// _L3 and _L4 the second time.
TEST(ScenarioCompilerTest, LabelsStartAgainAtOneForEveryLoad) {
  Rig rig;
  std::vector<Row> source = {{C, CTRL_IF, "x"}, {C, CTRL_END, ""}};
  ASSERT_TRUE(rig.Load(source));
  ASSERT_TRUE(rig.Load(source));
  EXPECT_EQ(Listing(rig.engine), (std::vector<std::string>{"jif(x,_L1)", "label _L1", "label _L2"}));
}

// Row numbers count from 0 in the source script. A stray row is named itself, while an open block
// is named by the row that opened it: with two Ifs and one End, the End closes the inner If and
// the message names row 0. Else inside While counts as stray because only an If can take it.
TEST(ScenarioCompilerTest, UnpairedBlockRowsRefuseTheScriptAndNameTheRow) {
  struct Case {
    const char* name;
    std::vector<Row> source;
    std::string line;
  } cases[] = {
      {"stray end",
       {{S, 2, "a"}, {C, CTRL_END, ""}, {S, 2, "never"}},
       "CompileError: row 1, End has no matching block\n"},
      {"stray else if", {{C, CTRL_ELSE_IF, "x"}}, "CompileError: row 0, Else If has no matching block\n"},
      {"stray else",
       {{S, 2, "a"}, {S, 2, "b"}, {C, CTRL_ELSE, ""}},
       "CompileError: row 2, Else has no matching block\n"},
      {"if left open", {{S, 2, "a"}, {C, CTRL_IF, "x"}, {S, 2, "b"}}, "CompileError: row 1, If is not closed by End\n"},
      {"while left open", {{C, CTRL_WHILE, "x"}}, "CompileError: row 0, While is not closed by End\n"},
      {"else inside while",
       {{C, CTRL_WHILE, "x"}, {C, CTRL_ELSE, ""}, {C, CTRL_END, ""}},
       "CompileError: row 1, Else has no matching block\n"},
      {"inner if open",
       {{C, CTRL_IF, "x"}, {C, CTRL_IF, "y"}, {C, CTRL_END, ""}},
       "CompileError: row 0, If is not closed by End\n"},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_FALSE(rig.Load(c.source)) << c.name;
    // Refusal is all or nothing: neither source nor compiled rows stay behind, even for rows that
    // stood before the bad one.
    EXPECT_FALSE(rig.engine.IsLoaded()) << c.name;
    EXPECT_FALSE(rig.engine.HasSourceRows()) << c.name;
    EXPECT_EQ(rig.engine.CompiledCount(), 0) << c.name;
    EXPECT_TRUE(rig.engine.IsStop()) << c.name;
    // Exactly one line is expected, and the check has to stop the test because the next line reads
    // the first element.
    ASSERT_EQ(rig.owner.lines.size(), 1u) << c.name << "\n" << rig.owner.All();
    EXPECT_EQ(rig.owner.lines[0], c.line) << c.name;
  }
}

// The blocks are correctly paired, so depth is the only reason to refuse them.
TEST(ScenarioCompilerTest, DeepNestingIsRefusedNotRecursedWithoutBound) {
  std::vector<Row> source;
  for (int i = 0; i < 5000; ++i) source.push_back({C, CTRL_IF, "1"});
  for (int i = 0; i < 5000; ++i) source.push_back({C, CTRL_END, ""});
  Rig rig;
  EXPECT_FALSE(rig.Load(source));
  ASSERT_FALSE(rig.owner.lines.empty());
  // Searching for the phrase leaves the row number in the message open.
  EXPECT_NE(rig.owner.lines[0].find("nested too deeply"), std::string::npos);
}

TEST(ScenarioCompilerTest, LoadLowerCasesArgumentsButNotDoubleByteCharacters) {
  Rig rig;
  // "Label" A, then a Korean syllable (0xB0 0xA1) and a trail byte that looks
  // like the letter 'A' (0xB0 0x41 is a valid pair).
  std::string korean = "\xB0\xA1\xB0\x41 MiXeD";
  // Lower-casing byte by byte would turn the trail byte 0x41 into 0x61 and so change the
  // character, while the plain letters behind it must still change.
  std::vector<Row> source = {{SEQ_LABEL, 0, "Top"}, {S, 2, korean.c_str()}};
  ASSERT_TRUE(rig.Load(source));
  EXPECT_STREQ(rig.engine.CompiledRow(0)->argument, "top");
  EXPECT_EQ(std::string(rig.engine.CompiledRow(1)->argument), "\xB0\xA1\xB0\x41 mixed");
}

TEST(ScenarioCompilerTest, LoadTakesWholeRowsAndUnterminatedArguments) {
  Rig rig;
  auto rows = test::MakeRows({{SEQ_LABEL, 0, "a"}, {SEQ_LABEL, 0, "b"}, {SEQ_LABEL, 0, "c"}});
  std::memset(rows[1].argument, 'X', sizeof(rows[1].argument));  // no terminator at all
  // Two and a half rows: the half is ignored.
  ASSERT_TRUE(rig.engine.LoadScript(rows.data(), 2 * sizeof(SCENARIO_ROW) + 100));
  // Row 1 is read next, so a wrong count must stop the test first. Its argument was filled without
  // a terminator and has to come out as a terminated string of 255 lower-case letters.
  ASSERT_EQ(rig.engine.CompiledCount(), 2);
  EXPECT_EQ(std::string(rig.engine.CompiledRow(1)->argument), std::string(255, 'x'));
}

}  // namespace
}  // namespace mendrel

namespace mendrel {
namespace {

// The deepest nesting the compiler follows still compiles and runs to its
// innermost row; one level more is refused with a line, not a deep stack.
TEST(ScenarioCompilerTest, NestingUpToTheLimitCompilesAndRuns) {
  for (int depth : {kScenarioMaxBlockDepth, kScenarioMaxBlockDepth + 1}) {
    std::vector<Row> source;
    // If and While alternate, so both kinds count towards the depth, and the condition "1" lets
    // each level be entered.
    for (int i = 0; i < depth; ++i) source.push_back({C, i % 2 ? CTRL_WHILE : CTRL_IF, "1"});
    source.push_back({S, 2, "deep"});
    // The pause holds the engine at the innermost row; without it the enclosing While blocks would
    // go round again and IsPause below would fail.
    source.push_back({SEQ_PAUSE, 0, ""});
    for (int i = 0; i < depth; ++i) source.push_back({C, CTRL_END, ""});
    Rig rig;
    const bool loaded = rig.Load(source);
    EXPECT_EQ(loaded, depth <= kScenarioMaxBlockDepth) << depth;
    if (!loaded) {
      // Position 0 means that the refusal is the first thing printed.
      EXPECT_EQ(rig.owner.All().find("CompileError: row"), 0u) << depth;
      continue;
    }
    // On the way in, an If costs one compiled row and a While two, its label and its jump. Twice
    // the depth therefore covers all the levels, and the extra ticks cover the two innermost rows.
    rig.Ticks(2 * depth + 4);
    bool deep = false;
    for (const auto& call : rig.engine.calls) deep |= call.action == ACTION_SEND_MENT && call.text == "deep";
    EXPECT_TRUE(deep) << depth;
    EXPECT_TRUE(rig.engine.IsPause()) << depth << "\n" << rig.owner.All();
  }
}

}  // namespace
}  // namespace mendrel
