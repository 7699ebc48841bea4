// Scripts and expressions made by a seeded generator, run on a fake clock
// with host questions, host events and page buttons in between. Nothing here
// checks a result: the engine must neither crash, hang nor trip the
// sanitizers on any script, and a bounded run must end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;

// Words the generator builds arguments from: handle names, labels, numbers
// at every edge, keys of every list, points, options and operator signs.
const char* const kWords[] = {
    "h",          "h2",
    "t",          "n",
    "all",        "then",
    "else",       "next",
    "home",       "return",
    "l1",         "l2",
    "_l1",        "",
    "0",          "1",
    "-1",         "7",
    "10",         "1000",
    "2147483647", "-2147483648",
    "2147483648", "99999999999",
    "-0",         "1,2,3",
    "1,2",        ",,",
    "-5,-5,-5",   "2147483647,2147483647,2147483647",
    "on",         "off",
    "town",       "summon",
    "level",      "npc",
    "user",       "day",
    "wday",       "year",
    "second",     "force",
    "forcepos",   "setaregenpos",
    "getowner",   "setowner",
    "status",     "ctr",
    "msg",        "count",
    "event",      "rd",
    "dir",        "opt",
    "tozone",     "touser",
    "toparty",    "tochar",
    "signal",     "value",
    "name",       "result",
    "union",      "count",
    "rand",       "npccode",
    "zone",       "amount",
    "owner",      ">",
    "<",          "==",
    ">=",         "<=",
    "!=",         "<>",
    "3-7",        "7-3",
    "=",          "+",
    "-",          "*",
    "/",          "(",
    ")",          "|",
    "&",          "[",
    "]",          "!",
    "?",          "\xB0\xA1",
    "\xB0",       "x1y2z3",
};
// Label rows and jumps draw from this one list, so scripts get duplicate labels as well as jumps
// to labels that no row defines.
const char* const kLabels[] = {"l1", "l2", "_l1", "_l2", "next", "home", "return", "missing", ""};
// The list is short on purpose of collisions: scripts often allocate a name twice, free it twice
// or use it before it exists.
const char* const kHandles[] = {"h", "h2", "t", "n", "all", ""};

// Every choice comes from one random engine, so the seed fixes the whole sequence of scripts.
// Adding, removing or reordering a single draw changes everything generated after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : m_rng(seed) {}
  // Returns 0 to n - 1, so n must be at least 1. The unsigned modulo keeps the result from going
  // negative.
  int Below(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  // The list's length comes from its type, so adding words to a list needs no other change.
  template <size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Below(static_cast<int>(N))];
  }

  std::string Argument() {
    std::string s;
    // Between none and eight words; an empty argument is a case of its own.
    const int words = Below(9);
    for (int i = 0; i < words; ++i) {
      if (i != 0) s += Chance(90) ? " " : "  ";
      s += Pick(kWords);
    }
    if (Chance(3)) s.assign(255, Chance(50) ? 'a' : '9');  // the longest argument
    // Eight of the longest words, 32 characters each, with double spaces between them come to 270,
    // so the cut at 255 is needed.
    return s.substr(0, 255);
  }

  std::string Expression() {
    static const char* const kAtoms[] = {"h", "h2", "t", "n", "0", "1", "-1", "7", "2147483647", "65536", "y"};
    static const char* const kOps[] = {"+", "-", "*", "/", "=", "==", "!=", "<>", "<", ">", "<=", ">=", "|", "&"};
    std::string s;
    const int terms = 1 + Below(8);
    int open = 0;
    for (int i = 0; i < terms; ++i) {
      // The 14 here and the 11 below are the lengths of the two lists and must change along with
      // them.
      if (i != 0) s += std::string(" ") + kOps[Below(14)] + " ";
      while (Chance(20)) {
        s += "(";
        ++open;
      }
      s += kAtoms[Below(11)];
      while (open > 0 && Chance(30)) {
        s += ")";
        --open;
      }
    }
    // In three of ten expressions the open parentheses are left as they are, which exercises the
    // evaluator's failure path.
    if (Chance(70))
      while (open-- > 0) s += ")";
    if (Chance(5)) s += Pick(kWords);  // a stray sign or word at the end
    return s;
  }

  // Each path adds exactly one text to the list and leaves the row's argument null. Script()
  // depends on that pairing to connect rows and texts by index. Of 100 draws, 40 give commands, 15
  // labels and flow, 12 handles, 5 delays, 20 control rows and 8 odd sequences.
  test::Row MakeRow(std::vector<std::string>& texts) {
    test::Row r{};
    const int kind = Below(100);
    if (kind < 40) {  // a command, with a handle word first where it needs one
      const SCENARIO_COMMAND& c = ScenarioCommandTable[Below(kScenarioCommandCount)];
      r.sequence = SEQ_SET;
      r.command = Chance(2) ? 777 : c.code;
      std::string arg = Argument();
      // The comparison relies on the order of the command types: those from SCT_HANDLE upward take
      // a handle first. In 15 of 100 cases the word is left out to try the missing handle.
      if (c.type >= SCT_HANDLE && Chance(85)) arg = std::string(Pick(kHandles)) + " " + arg;
      if (Chance(30)) arg += std::string(" then ") + Pick(kLabels);
      texts.push_back(arg.substr(0, 255));
    } else if (kind < 55) {
      static const int kSequences[] = {SEQ_LABEL, SEQ_GOTO, SEQ_CALL, SEQ_RETURN, SEQ_HOME, SEQ_END, SEQ_PAUSE};
      r.sequence = kSequences[Below(7)];
      texts.push_back(Pick(kLabels));
    } else if (kind < 67) {
      r.sequence = Chance(70) ? SEQ_HANDLE : SEQ_FREE;
      // One name in ten is 40 characters long, to try names well beyond the usual length.
      texts.push_back(Chance(90) ? Pick(kHandles) : std::string(40, 'q'));
    } else if (kind < 72) {
      r.sequence = SEQ_DELAY;
      static const char* const kDelays[] = {"0", "10", "1000", "-5", "h", "2147483647", "x"};
      texts.push_back(kDelays[Below(7)]);
    } else if (kind < 92) {
      r.sequence = SEQ_CONTROL;
      static const int kControls[] = {CTRL_IF,     CTRL_ELSE_IF, CTRL_ELSE,  CTRL_END,        CTRL_WHILE,
                                      CTRL_SWITCH, CTRL_CASE,    CTRL_BREAK, CTRL_EXPRESSION, CTRL_JUMP_IF_FALSE};
      r.command = kControls[Below(10)];
      texts.push_back(Expression());
    } else {
      static const int kOdd[] = {0, 10, 14, -1, 1000000, INT32_MIN};
      // Sequence values at and beyond the edges, with a command of -1, 0 or 1, test how unexpected
      // rows are handled.
      r.sequence = kOdd[Below(6)];
      r.command = Below(3) - 1;
      texts.push_back(Argument());
    }
    return r;
  }

  // A script whose blocks are balanced most of the time, so that most scripts
  // compile and run rather than being refused at load.
  std::vector<test::Row> Script(std::vector<std::string>& texts) {
    std::vector<test::Row> rows;
    texts.clear();
    // At most 40 rows, 40 closing rows and two tail rows are made, 82 texts in all, so the list
    // does not grow past this.
    texts.reserve(128);
    const int length = 1 + Below(40);
    int depth = 0;
    for (int i = 0; i < length; ++i) {
      test::Row r = MakeRow(texts);
      // The other 15 percent keep their command and are not counted in depth, so some scripts
      // still have unbalanced blocks.
      if (r.sequence == SEQ_CONTROL && Chance(85)) {
        // keep the blocks paired
        if (r.command == CTRL_IF || r.command == CTRL_WHILE) {
          ++depth;
        } else if (r.command == CTRL_END) {
          // An end with no open block becomes a plain expression, so depth never drops below zero.
          if (depth == 0)
            r.command = CTRL_EXPRESSION;
          else
            --depth;
        } else if (r.command == CTRL_ELSE || r.command == CTRL_ELSE_IF) {
          // The depth does not record whether the innermost block is an if or a while, so an else
          // cannot be placed reliably and becomes an expression.
          r.command = CTRL_EXPRESSION;
        }
      }
      rows.push_back(r);
    }
    // Closing stops at the first failed draw, which leaves the remaining blocks open.
    for (; depth > 0 && Chance(90); --depth) {
      texts.push_back("");
      rows.push_back({SEQ_CONTROL, CTRL_END, nullptr});
    }
    if (Chance(60)) {
      texts.push_back("l1");
      rows.push_back({SEQ_LABEL, 0, nullptr});
      texts.push_back("");
      rows.push_back({SEQ_RETURN, 0, nullptr});
    }
    // The pointers are taken last, because adding to the list could move the strings. They point
    // into the caller's list, which must stay alive and unchanged while the rows are used.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].argument = texts[i].c_str();
    return rows;
  }

 private:
  std::mt19937 m_rng;
};

TEST(ScenarioFuzzTest, GeneratedScriptsRunWithoutFaults) {
  Generator gen(20261218);
  int loaded = 0;
  for (int script = 0; script < 400; ++script) {
    Rig rig;
    std::vector<std::string> texts;
    const std::vector<test::Row> rows = gen.Script(texts);
    // Scripts refused at load still count towards the 400; the check at the end limits how many
    // there may be.
    if (!rig.Load(rows)) continue;
    ++loaded;
    if (gen.Chance(20)) rig.engine.SetMode(SCENARIO_MODE_CHECK_PARSING);
    for (int i = 0; i < 64; ++i) rig.owner.answers.push_back(gen.Below(2));
    // The values run from -1048576 to just under 2^30 - 2^20, so negative random numbers occur as
    // well.
    for (int i = 0; i < 16; ++i) rig.random.next.push_back(static_cast<int32_t>(gen.Below(1 << 30)) - (1 << 20));
    for (int tick = 0; tick < 300; ++tick) {
      // Steps of 0 to 2999 milliseconds mix ticks at a standstill with jumps across several
      // one-second checks.
      rig.clock.ticks += static_cast<uint64_t>(gen.Below(3000));
      rig.clock.calendar += gen.Below(3);
      const int what = gen.Below(100);
      if (what < 3) {
        // The answer lives only in this block, so the query may use its address only during the
        // call.
        int32_t answer = gen.Below(3);
        // Braces evaluate their values from left to right, which keeps the order of the random
        // draws fixed. Kinds reach 109 and so include 100 to 102.
        SCENARIO_QUERY q{gen.Below(110), gen.Below(4), gen.Below(4), gen.Below(4), gen.Below(4), {}, &answer};
        rig.engine.Query(q);
      } else if (what < 5) {
        SCENARIO_EVENT e{gen.Below(4), {gen.Below(3), gen.Below(3), 0, 0}, {}};
        rig.engine.SendMessageA(SCENARIO_MSG_HOST_EVENT, reinterpret_cast<uintptr_t>(&e), 0, nullptr);
      } else if (what < 8) {
        rig.engine.SkipDelay();
      } else if (what < 10) {
        // Expressions may contain "=", so this can change a handle's value underneath the running
        // script.
        rig.engine.Evaluate(gen.Expression().c_str());
      } else if (what < 12 && rig.engine.IsPause()) {
        rig.engine.Start();  // the page's Start after an error
      }
      // The tick follows whichever action was drawn, and also when none was.
      rig.engine.Tick();
    }
    rig.owner.Release(&rig.engine);
    EXPECT_FALSE(rig.engine.IsLoaded());
  }
  // The generator is tuned so that most scripts get past the compiler.
  EXPECT_GT(loaded, 200);
}

TEST(ScenarioFuzzTest, GeneratedExpressionsEvaluateWithoutFaults) {
  Generator gen(7);
  // One engine serves all 5000 expressions, so values assigned by earlier ones feed later ones.
  // The name "y" has no handle and keeps the failed lookup in play.
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "h"}, {SEQ_HANDLE, 0, "h2"}, {SEQ_HANDLE, 0, "t"}, {SEQ_HANDLE, 0, "n"}}));
  rig.Ticks(4);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = gen.Expression();
    rig.engine.Evaluate(text.c_str());
    // Failures add trace lines, and without this the list would grow through the whole loop.
    rig.owner.lines.clear();
  }
  // Long inputs: a name and a number far beyond their fields, many signs, and
  // a text longer than the token queue.
  const std::string longs[] = {
      std::string(5000, 'a'),  std::string(5000, '9'),  std::string(5000, '='),
      std::string(20000, '('), std::string(20000, ')'),
  };
  for (const std::string& text : longs) rig.engine.Evaluate(text.c_str());
  std::string sum = "1";
  // Gives 3001 numbers and 3000 signs, 6001 tokens in one text.
  for (int i = 0; i < 3000; ++i) sum += "+1";
  rig.engine.Evaluate(sum.c_str());
}

}  // namespace
}  // namespace mendrel
