// What the "Scenario Editor" page decides: the script as rows with the final
// "Add List" item, in-place editing of its cells, the clipboard rows, the
// ".sct" file, and the dry run in engine 0 of the process's scenario manager
// with the world-action simulator. The Qt page (CScenarioPage) only shows this
// state and forwards the operator's acts.
//
// The manager's thread never waits for the page: its output is copied into a
// queue under a small lock of this class (never the manager's lock held
// longer than the copy), and the page takes it on its own thread with
// DrainOutput, after the notifier has asked it to. Every other method belongs
// to the user-interface thread. Texts are UTF-8 here and CP949 in the rows.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mendrel/pages/ScenarioOutputPane.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/scenario/ScenarioFile.h"
#include "mendrel/scenario/ScenarioManager.h"
#include "mendrel/scenario/ScenarioRow.h"

namespace mendrel::pages {

// The process's one scenario manager, while a scenario page holds it.
CScenarioManager* TheScenarioManager();

class CScenarioPageLogic : public IScenarioWindow {
 public:
  static constexpr int kChildSlots = 10;
  static constexpr const char* kEngineName = "Test";
  static constexpr const char* kAddListText = "Add List";
  static constexpr const char* kEmptyItemText = "Empty Item";

  // The clock and random source go to the manager (system ones when null).
  explicit CScenarioPageLogic(IToolPrompt& prompt, IScenarioClock* clock = nullptr, IScenarioRandom* random = nullptr);
  // Shuts the manager down and frees the rows.
  ~CScenarioPageLogic() override;
  CScenarioPageLogic(const CScenarioPageLogic&) = delete;
  CScenarioPageLogic& operator=(const CScenarioPageLogic&) = delete;

  // Creates and starts the manager; "Cannot initialize Scenario." ("Fatal
  // error") when that fails. False then.
  bool OnInitDialog();
  // Called on the manager's thread whenever output waits; the page posts
  // itself a call of DrainOutput. Set before OnInitDialog.
  void SetOutputNotifier(std::function<void()> notify) { m_Notify = std::move(notify); }
  // Takes the queued output into the panes. At most 10,000 posts wait; the
  // lines refused beyond them are told by one line after the ones that
  // waited. True when anything changed.
  bool DrainOutput();

  // ---- the list: Rows().size() row items, then "Add List"
  const std::vector<SCENARIO_ROW>& Rows() const { return m_Rows; }
  int ItemCount() const { return static_cast<int>(m_Rows.size()) + 1; }
  bool IsAddListItem(int item) const { return item == static_cast<int>(m_Rows.size()); }
  // The text of a cell as the list shows it.
  std::string ItemText(int item, int column);
  // The row's command syntax; "" for none.
  std::string ToolTip(int item) const;

  // What opens on a cell.
  enum EditorKind { EDITOR_NONE = 0, EDITOR_COMBO = 1, EDITOR_TEXT = 2 };
  struct CellEditor {
    EditorKind kind = EDITOR_NONE;
    std::vector<std::pair<std::string, int>> entries;  // combo: name and code
    int selected = -1;                                 // combo entry of the cell's current value
    bool dropDown = false;                             // combo: opened dropped down ("Add List")
    std::string text;                                  // edit box: the cell's text
  };
  // Right click on a cell, or keys 1, 2, 3 on the selected item.
  CellEditor BeginEdit(int item, int column);
  // The editor's end: text null when cancelled (nothing changes); code is
  // the combo entry's value. An item without a row gets a new row first.
  void EndEdit(int item, int column, const char* text, int code);

  // ---- keys on the list (items as the list numbers them)
  void InsertEmptyRow(int beforeItem);
  // Rows of the selected items are removed; the "Add List" item stays.
  void DeleteItems(std::vector<int> items);
  // The clipboard text of the selected rows ("%d\t%d\t%s\r\n" each).
  std::string CopyItems(const std::vector<int>& items) const;
  // Rows from clipboard text, inserted before beforeItem (-1: appended).
  void Paste(std::string_view text, int beforeItem);

  // ---- buttons
  void OnStart();
  void OnPause();
  void OnStop();
  void OnNext();
  void OnSimulation();
  void OnEventOn();
  void OnClear();
  void OnNew();
  void OnLoad();
  void OnSave();
  void OnEvaluate(const std::string& expression);
  // A file dropped on the list; only ".sct" names (any case) are loaded.
  void OnDropFile(const std::string& path);
  // Load and Save without the dialogs: true when done.
  bool LoadFile(const std::string& path);
  bool SaveFile(const std::string& path);

  // ---- check boxes, read when a simulation starts
  bool fastScenario = false;  // kept; the engine has no fast mode to reach
  bool onlyCheckParsing = false;

  // ---- panes
  COutputPane& Output() { return m_Output; }
  const std::string& CurrentLine() const { return m_CurrentLine; }
  bool IsEventOnPending() const;
  CScenarioManager* Manager() { return m_pManager.get(); }

 protected:
  void PostScenarioOutput(uint32_t message, uint32_t code, std::string text) override;

 private:
  SCENARIO_ROW* RowOf(int item);
  const SCENARIO_ROW* RowOf(int item) const;
  void ReplaceRows(std::vector<SCENARIO_ROW> rows, const ScenarioHeaderBlock& block);

  IToolPrompt& m_Prompt;
  IScenarioClock* m_pClock;
  IScenarioRandom* m_pRandom;
  std::unique_ptr<CScenarioManager> m_pManager;
  std::vector<SCENARIO_ROW> m_Rows;
  ScenarioHeaderBlock m_Header;
  COutputPane m_Output;
  std::string m_CurrentLine;
  std::function<void()> m_Notify;

  struct Post {
    uint32_t code;
    std::string text;
  };
  std::mutex m_QueueLock;  // guards m_Queue, m_nDroppedLines and m_LateQuestion
  std::vector<Post> m_Queue;
  size_t m_nDroppedLines = 0;          // output lines the full queue refused
  std::optional<Post> m_LateQuestion;  // the newest question the full queue refused
};

// Why a ".sct" file's bytes cannot be loaded; "" when they can.
std::string CheckScenarioFile(std::string_view bytes);

}  // namespace mendrel::pages
