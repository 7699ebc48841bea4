// The scenario page's logic: editing rows in place, clipboard rows, the
// ".sct" file, and dry runs in engine 0 of a real manager thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScriptedPrompt.h"
#include "mendrel/pages/ScenarioPageLogic.h"
#include "mendrel/scenario/ScenarioRowView.h"
#include "mendrel/scenario/ScenarioTables.h"
#include "platform/File.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace mendrel::pages {
namespace {

using testing::ScriptedPrompt;

// Drives the scenario page without a window: the tests edit rows, copy and paste them, save and
// load them, and run them in an engine. Rows start at the "Add List" item that closes the list,
// and a run takes the rows as they stand. OnInitDialog must come before a run, since it brings up
// the manager, and OnClear must come between two runs. The engine works on the manager's thread,
// so the tests drain its output while they wait for it. A last test covers the output pane alone.
struct ScenarioPage : ::testing::Test {
  ScriptedPrompt prompt;
  CScenarioPageLogic page{prompt};

  // Enters a row through the "Add List" item as the operator does.
  void AddRow(int32_t seq, int32_t cmd, const char* arg) {
    // The index of the "Add List" item becomes the index of the new row once the sequence is
    // entered, so the later edits use the same number.
    int item = page.ItemCount() - 1;
    ASSERT_TRUE(page.IsAddListItem(item));
    page.EndEdit(item, SCENARIO_COLUMN_SEQ, SequenceName(seq), seq);
    // Only "Set" and "Control" rows take a command. The code is what counts, so any text will do
    // for the name.
    if (seq == SEQ_SET || seq == SEQ_CONTROL) page.EndEdit(item, SCENARIO_COLUMN_COMMAND, "x", cmd);
    if (*arg) page.EndEdit(item, SCENARIO_COLUMN_ARGUMENT, arg, 0);
  }
  // Drains between looks, because the engine's output reaches the pane only through DrainOutput.
  bool WaitForOutput(const std::string& text) {
    return testsupport::PollUntil([&] { return page.Output().Text().find(text) != std::string::npos; },
                                  [&] { page.DrainOutput(); });
  }
};

TEST_F(ScenarioPage, EditsEachColumnInPlaceThroughTheAddListItem) {
  EXPECT_EQ(page.ItemCount(), 1);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_NUM), "Add List");
  // The "Add List" item offers "Seq" only, dropped down at once.
  EXPECT_EQ(page.BeginEdit(0, SCENARIO_COLUMN_ARGUMENT).kind, CScenarioPageLogic::EDITOR_NONE);
  EXPECT_EQ(page.BeginEdit(0, SCENARIO_COLUMN_NUM).kind, CScenarioPageLogic::EDITOR_NONE);
  auto seq = page.BeginEdit(0, SCENARIO_COLUMN_SEQ);
  ASSERT_EQ(seq.kind, CScenarioPageLogic::EDITOR_COMBO);
  EXPECT_TRUE(seq.dropDown);
  // Nothing is chosen yet, as there is no row behind this item.
  EXPECT_EQ(seq.selected, -1);
  ASSERT_EQ(seq.entries.size(), 12u);
  EXPECT_EQ(seq.entries[0], (std::pair<std::string, int>{"Set", SEQ_SET}));

  // Choosing a sequence here creates the row, and the "Add List" item moves down to index 1.
  page.EndEdit(0, SCENARIO_COLUMN_SEQ, "Set", SEQ_SET);
  ASSERT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.ItemCount(), 2);
  EXPECT_TRUE(page.IsAddListItem(1));
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_NUM), "0");
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_SEQ), "Set");

  auto cmd = page.BeginEdit(0, SCENARIO_COLUMN_COMMAND);
  ASSERT_EQ(cmd.kind, CScenarioPageLogic::EDITOR_COMBO);
  // On an existing row the list does not drop down by itself, unlike on the "Add List" item.
  EXPECT_FALSE(cmd.dropDown);
  EXPECT_EQ(cmd.entries.size(), static_cast<size_t>(kScenarioCommandCount));
  page.EndEdit(0, SCENARIO_COLUMN_COMMAND, "SendMentA", 2);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_COMMAND), "SendMentA");
  EXPECT_EQ(page.ToolTip(0), "[Ment]");
  // The selection is a position in the command table, not a command code, so the place of code 2
  // is looked up.
  EXPECT_EQ(page.BeginEdit(0, SCENARIO_COLUMN_COMMAND).selected, [] {
    for (int i = 0; i < kScenarioCommandCount; ++i)
      if (ScenarioCommandTable[i].code == 2) return i;
    return -1;
  }());

  auto arg = page.BeginEdit(0, SCENARIO_COLUMN_ARGUMENT);
  ASSERT_EQ(arg.kind, CScenarioPageLogic::EDITOR_TEXT);
  EXPECT_EQ(arg.text, "");
  page.EndEdit(0, SCENARIO_COLUMN_ARGUMENT, "안녕 world", 0);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_ARGUMENT), "안녕 world");
  // Text goes in and out as UTF-8, but the row holds it converted: each of the two Korean
  // characters takes two bytes here.
  EXPECT_EQ(std::string(page.Rows()[0].argument), "\xBE\xC8\xB3\xE7 world") << "kept as CP949";
  // Escape: the editor reports no text and nothing changes.
  page.EndEdit(0, SCENARIO_COLUMN_ARGUMENT, nullptr, 0);
  // A null text on the "Add List" item must not create a row, even though a sequence code is
  // passed with it.
  page.EndEdit(1, SCENARIO_COLUMN_SEQ, nullptr, SEQ_END);
  EXPECT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_ARGUMENT), "안녕 world");

  // "Set" turned into "Goto" keeps its argument and loses its command.
  page.EndEdit(0, SCENARIO_COLUMN_SEQ, "Goto", SEQ_GOTO);
  EXPECT_EQ(page.Rows()[0].command, 0);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_COMMAND), "");
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_ARGUMENT), "안녕 world");
  EXPECT_EQ(page.BeginEdit(0, SCENARIO_COLUMN_COMMAND).kind, CScenarioPageLogic::EDITOR_NONE);
  // Again a position in the list of keywords, not the code of "Goto".
  EXPECT_EQ(page.BeginEdit(0, SCENARIO_COLUMN_SEQ).selected, 3) << "the current keyword is selected";

  // "Control" rows pick a control keyword.
  page.EndEdit(0, SCENARIO_COLUMN_SEQ, "Control", SEQ_CONTROL);
  auto ctl = page.BeginEdit(0, SCENARIO_COLUMN_COMMAND);
  ASSERT_EQ(ctl.kind, CScenarioPageLogic::EDITOR_COMBO);
  EXPECT_EQ(ctl.entries[0].first, "If");
  page.EndEdit(0, SCENARIO_COLUMN_COMMAND, "While", CTRL_WHILE);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_COMMAND), "While");

  // An argument is cut to 255 bytes without splitting a character.
  std::string longText(254, 'a');
  // This character takes two bytes in CP949. With the 254 before it the text would need 256, so it
  // is dropped whole and 254 remain, not 255 with half a character.
  longText += "가";
  page.EndEdit(0, SCENARIO_COLUMN_ARGUMENT, longText.c_str(), 0);
  EXPECT_EQ(std::strlen(page.Rows()[0].argument), 254u);
}

TEST_F(ScenarioPage, KeysInsertDeleteCopyAndPasteRows) {
  AddRow(SEQ_SET, 2, "one");
  AddRow(SEQ_DELAY, 0, "100");
  AddRow(SEQ_END, 0, "");
  ASSERT_EQ(page.Rows().size(), 3u);

  // The new row goes in before row 1, so "Delay" moves to 2, "End" to 3 and "Add List" to 4.
  page.InsertEmptyRow(1);
  ASSERT_EQ(page.Rows().size(), 4u);
  EXPECT_EQ(page.ItemText(1, SCENARIO_COLUMN_NUM), "Empty Item");
  EXPECT_EQ(page.ItemText(1, SCENARIO_COLUMN_SEQ), "");
  // An empty row allows every column.
  EXPECT_EQ(page.BeginEdit(1, SCENARIO_COLUMN_ARGUMENT).kind, CScenarioPageLogic::EDITOR_TEXT);

  // The rows come out in list order, though row 2 was named before row 0.
  EXPECT_EQ(page.CopyItems({2, 0, 4}), "1\t2\tone\r\n6\t0\t100\r\n") << "the Add List item copies nothing";

  // Delete keeps the final "Add List" item.
  page.DeleteItems({1, 4});
  ASSERT_EQ(page.Rows().size(), 3u);
  EXPECT_TRUE(page.IsAddListItem(3));

  // A line of 1, a tab, 2, a tab and a text is a "Set" row of command 2.
  page.Paste("1\t2\t붙여넣기\r\n5\t0\t\n", 1);
  ASSERT_EQ(page.Rows().size(), 5u);
  EXPECT_EQ(page.Rows()[1].sequence, SEQ_SET);
  EXPECT_EQ(page.Rows()[1].command, 2);
  EXPECT_EQ(page.ItemText(1, SCENARIO_COLUMN_COMMAND), "SendMentA");
  EXPECT_EQ(page.ItemText(1, SCENARIO_COLUMN_ARGUMENT), "붙여넣기");
  EXPECT_EQ(page.Rows()[2].sequence, SEQ_END);
  // Nothing selected (or the Add List item): appended.
  page.Paste("9\t0\t", -1);
  EXPECT_EQ(page.Rows().back().sequence, SEQ_PAUSE);

  // Cut is copy then delete.
  std::string cut = page.CopyItems({0});
  page.DeleteItems({0});
  EXPECT_EQ(cut, "1\t2\tone\r\n");
  // Both the cut row and the one that moves up have command 2, so it is the argument below that
  // tells them apart.
  EXPECT_EQ(page.Rows()[0].command, 2);
  EXPECT_EQ(std::string(page.Rows()[0].argument), "\xBA\xD9\xBF\xA9\xB3\xD6\xB1\xE2");

  page.OnNew();
  EXPECT_EQ(page.ItemCount(), 1);
}

TEST_F(ScenarioPage, SctFilesRoundTripAndDamagedOnesAreRefusedWhole) {
  testsupport::TempDir dir("scenario-page");
  AddRow(SEQ_SET, 2, "hello");
  AddRow(SEQ_END, 0, "");
  std::string path = dir.File("a.sct");
  // The path is queued as the answer to the file dialog that OnSave opens.
  prompt.files.push_back(path);
  page.OnSave();
  ASSERT_EQ(prompt.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompt.fileDialogs[0].save);
  EXPECT_EQ(prompt.fileDialogs[0].filter, "Scenario Files (*.sct)|*.sct||");
  std::string bytes = testsupport::ReadFile(path);
  // The file is a header of 322 bytes and then 264 bytes for each row, 850 for these two rows.
  ASSERT_EQ(bytes.size(), 322u + 2 * 264u);
  EXPECT_EQ(bytes.substr(0, 2), "SC");

  // A file with a header block of its own: the block is kept and written back.
  std::string withBlock = bytes;
  // Writes 11 bytes from offset 6, past the "SC" mark and well inside the 322-byte header, so the
  // rows are untouched.
  std::memcpy(&withBlock[6], "kept header", 11);
  ASSERT_TRUE(testsupport::WriteFile(dir.File("b.sct"), withBlock));
  page.OnNew();
  prompt.files.push_back(dir.File("b.sct"));
  page.OnLoad();
  ASSERT_EQ(page.Rows().size(), 2u);
  EXPECT_EQ(page.ItemText(0, SCENARIO_COLUMN_ARGUMENT), "hello");
  // The rows were cleared before the load, so the equal bytes below show that both header and rows
  // came from the file.
  ASSERT_TRUE(page.SaveFile(dir.File("c.sct")));
  EXPECT_EQ(testsupport::ReadFile(dir.File("c.sct")), withBlock);

  // Each case breaks one check: 132 bytes are half of a 264-byte row, the second changes the mark,
  // and 100 bytes cannot hold the header.
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } damaged[] = {
      {"half a row", withBlock + std::string(132, 'x'), "damaged: 132 bytes"},
      {"not SC", "SX" + withBlock.substr(2), "does not begin with \"SC\""},
      {"short", withBlock.substr(0, 100), "too short"},
  };
  for (const Case& c : damaged) {
    prompt.Clear();
    ASSERT_TRUE(testsupport::WriteFile(dir.File("bad.sct"), c.bytes));
    EXPECT_FALSE(page.LoadFile(dir.File("bad.sct"))) << c.name;
    EXPECT_NE(prompt.LastMessage().find(c.says), std::string::npos) << c.name << ": " << prompt.LastMessage();
    // The file must be checked before the old rows are given up, so a refused load loses no work.
    EXPECT_EQ(page.Rows().size(), 2u) << c.name << ": the list stays as it was";
  }
  prompt.Clear();
  EXPECT_FALSE(page.LoadFile(dir.File("missing.sct")));
  EXPECT_EQ(prompt.messages.size(), 1u);

  // A dropped file loads by its ending, without regard to case.
  page.OnNew();
  // This file was never created, and the list stays empty.
  page.OnDropFile(dir.File("notes.txt"));
  EXPECT_EQ(page.Rows().size(), 0u);
  ASSERT_TRUE(testsupport::WriteFile(dir.File("D.SCT"), bytes));
  page.OnDropFile(dir.File("D.SCT"));
  EXPECT_EQ(page.Rows().size(), 2u);
}

TEST_F(ScenarioPage, SavingNothingWritesNoFileAndAFailedSaveKeepsTheOldOne) {
  testsupport::TempDir dir("scenario-page");
  // Queued so that a wrongly opened dialog would have a path to write to.
  prompt.files.push_back(dir.File("none.sct"));
  page.OnSave();
  EXPECT_TRUE(prompt.fileDialogs.empty()) << "no rows: not even the dialog";
  EXPECT_FALSE(testsupport::FileExists(dir.File("none.sct")));

  AddRow(SEQ_END, 0, "");
  ASSERT_TRUE(page.SaveFile(dir.File("keep.sct")));
  std::string before = testsupport::ReadFile(dir.File("keep.sct"));
  AddRow(SEQ_PAUSE, 0, "");
  // Makes the replacement fail after the new content is prepared but before it takes the old
  // file's name. The switch is global to the platform layer, so it is turned off again right after
  // the save.
  platform::SetReplaceFailBeforeRename(true);
  EXPECT_FALSE(page.SaveFile(dir.File("keep.sct")));
  platform::SetReplaceFailBeforeRename(false);
  EXPECT_EQ(prompt.LastMessage(), "Save failed.");
  EXPECT_EQ(prompt.messages.back().caption, "Failed");
  EXPECT_EQ(testsupport::ReadFile(dir.File("keep.sct")), before);
}

TEST_F(ScenarioPage, DryRunShowsTheEngineOutputAndIsRefusedTwiceUntilCleared) {
  ASSERT_TRUE(page.OnInitDialog());
  EXPECT_EQ(TheScenarioManager(), page.Manager());
  page.OnSimulation();  // no rows: nothing
  EXPECT_TRUE(prompt.messages.empty());
  AddRow(SEQ_SET, 2, "hello");
  AddRow(SEQ_END, 0, "");
  page.OnSimulation();
  ASSERT_TRUE(WaitForOutput("Set Cmd: 2 Arg: hello\n"));
  // The finished script still occupies its engine, so a second run is refused until OnClear frees
  // it.
  page.OnSimulation();
  EXPECT_EQ(prompt.LastMessage(), "Already load scenario. Must be clear.");
  page.OnClear();
  EXPECT_EQ(page.Output().Text(), "");
  // Removes the refusal from the record, so the check for no messages speaks only of the run after
  // the clear.
  prompt.Clear();
  page.OnSimulation();
  EXPECT_TRUE(prompt.messages.empty());
  ASSERT_TRUE(WaitForOutput("Set Cmd: 2 Arg: hello\n"));
}

TEST_F(ScenarioPage, EventOnAnswersTheDeadQuestionOnceAndParsingOnlyNeverAsks) {
  ASSERT_TRUE(page.OnInitDialog());
  AddRow(SEQ_HANDLE, 0, "boss");
  // Command 1 is the one that waits for an answer about "boss"; the row after it shows that the
  // wait has ended.
  AddRow(SEQ_SET, 1, "boss");
  AddRow(SEQ_SET, 2, "dead");
  AddRow(SEQ_SET, 1, "boss");
  AddRow(SEQ_SET, 2, "again");
  page.OnSimulation();
  ASSERT_TRUE(testsupport::PollUntil([&] { return page.CurrentLine() == "boss"; }, [&] { page.DrainOutput(); }));
  page.OnEventOn();
  page.OnEventOn();  // twice still answers one question
  ASSERT_TRUE(WaitForOutput("Set Cmd: 2 Arg: dead\n"));
  EXPECT_FALSE(page.IsEventOnPending());
  // The second question waits again; the engine's next output proves it asked.
  ASSERT_TRUE(testsupport::PollUntil(
      [&] {
        // The engine is moved on by the manager's thread, so the lock is held while its row is
        // read. It is released between polls, or the engine could not get on.
        auto lock = page.Manager()->Lock();
        CScenario* e = page.Manager()->GetSlotEngine(0);
        // "dead" has already been shown, so a current row with command 1 can only be the second
        // question. No event may be left over from the two clicks.
        return e && e->CurrentRow() && e->CurrentRow()->command == 1 && page.Manager()->IsEventOn() == false;
      },
      [&] { page.DrainOutput(); }));
  page.DrainOutput();
  EXPECT_EQ(page.Output().Text().find("again"), std::string::npos);
  page.OnClear();

  // Only Check Parsing: the world is not asked; the script runs through.
  page.onlyCheckParsing = true;
  // The flag must be set before the run starts. The same rows now pass both questions with no
  // event given.
  page.OnSimulation();
  ASSERT_TRUE(WaitForOutput("Set Cmd: 2 Arg: again\n"));
  // Held to the end of the test, so the engine cannot change or go while its mode is read.
  auto lock = page.Manager()->Lock();
  EXPECT_TRUE(page.Manager()->GetSlotEngine(0)->TestMode(SCENARIO_MODE_CHECK_PARSING));
}

TEST_F(ScenarioPage, EvaluatesAnExpressionWhileTheScriptRuns) {
  page.OnEvaluate("1 + 1");  // no manager yet: nothing
  ASSERT_TRUE(page.OnInitDialog());
  page.OnEvaluate("1 + 1");  // no "Test" engine: nothing
  EXPECT_TRUE(prompt.messages.empty());
  AddRow(SEQ_HANDLE, 0, "i");
  AddRow(SEQ_CONTROL, CTRL_EXPRESSION, "i = 20");
  AddRow(SEQ_LABEL, 0, "top");
  AddRow(SEQ_DELAY, 0, "10");
  // Jumping back to "top" keeps the script running for good, so the engine is still there when the
  // expressions are evaluated.
  AddRow(SEQ_GOTO, 0, "top");
  page.OnSimulation();
  // The delay comes after "i = 20", so its output proves that the variable is set.
  ASSERT_TRUE(WaitForOutput("Delay Arg: 10"));
  // 20 * 2 + 2 gives 42, so the expression sees the variables of the running script.
  page.OnEvaluate("i * 2 + 2");
  EXPECT_EQ(prompt.LastMessage(), "Result: 42");
  EXPECT_EQ(prompt.messages.back().caption, "Result");
  page.OnPause();
  page.OnNext();
  page.OnStart();
  page.OnStop();
  // A stopped script keeps its variables, and the evaluation above did not change "i".
  page.OnEvaluate("i");
  EXPECT_EQ(prompt.LastMessage(), "Result: 20");
}

TEST_F(ScenarioPage, OutputBeyondWhatCanWaitIsToldByOneLine) {
  // The engine posts while the window is busy: 10,000 posts wait, the rest
  // are dropped and counted.
  IScenarioWindow& engine = page;
  for (int i = 0; i < 10000; ++i) engine.PostScenarioOutput(WM_SCENARIO_OUTPUT, SCENARIO_OUTPUT_LINE, "kept\n");
  for (int i = 0; i < 25; ++i) engine.PostScenarioOutput(WM_SCENARIO_OUTPUT, SCENARIO_OUTPUT_LINE, "lost\n");
  engine.PostScenarioOutput(WM_SCENARIO_OUTPUT, SCENARIO_OUTPUT_QUESTION, "latest");
  engine.PostScenarioOutput(WM_SCENARIO_OUTPUT, SCENARIO_OUTPUT_LINE, "lost too");
  EXPECT_TRUE(page.DrainOutput());
  const std::string& text = page.Output().Text();
  EXPECT_EQ(text.find("lost"), std::string::npos);
  const std::string told = "kept\n(26 lines of output dropped: they came faster than the page could show them)\n";
  ASSERT_GE(text.size(), told.size());
  EXPECT_EQ(text.substr(text.size() - told.size()), told);
  EXPECT_EQ(page.CurrentLine(), "latest") << "the newest question is not lost";
  // Told once; what comes after the drain is shown as it comes.
  engine.PostScenarioOutput(WM_SCENARIO_OUTPUT, SCENARIO_OUTPUT_LINE, "next\n");
  EXPECT_TRUE(page.DrainOutput());
  EXPECT_EQ(page.Output().Text().substr(page.Output().Text().size() - told.size() - 5), told + "next\n");
  EXPECT_FALSE(page.DrainOutput());
}

TEST(OutputPane, DropsTheOldestLinesPastItsCap) {
  COutputPane pane(100);
  std::string appended;
  pane.Append("first\r\n");
  // False means that the window can simply add the returned text to what it shows.
  EXPECT_FALSE(pane.TakeChanges(&appended));
  EXPECT_EQ(appended, "first\n");
  // Ten lines of 7 characters and twenty of 8 make 230, well past the cap of 100.
  for (int i = 0; i < 30; ++i) pane.Append("line " + std::to_string(i) + "\n");
  EXPECT_LE(pane.Text().size(), 100u);
  // Whole lines are dropped from the front, and the end of the text stays as appended.
  EXPECT_EQ(pane.Text().back(), '\n');
  EXPECT_EQ(pane.Text().find("first"), std::string::npos);
  EXPECT_NE(pane.Text().find("line 29\n"), std::string::npos);
  // True means that lines already handed out were dropped, so adding text alone would leave the
  // window wrong.
  EXPECT_TRUE(pane.TakeChanges(&appended)) << "the window shows it afresh";
  pane.Append("more\n");
  EXPECT_FALSE(pane.TakeChanges(&appended));
  EXPECT_EQ(appended, "more\n");
}

}  // namespace
}  // namespace mendrel::pages
