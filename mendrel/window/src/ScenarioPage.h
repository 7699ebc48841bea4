// The "Scenario Editor" page of the main sheet: thin widgets over
// CScenarioPageLogic. The row list is a CEditListCtrl whose cells open their
// editors on a right click or the keys 1, 2 and 3; the engine's output comes
// from the manager's thread as a queued call that drains the logic's queue
// here. User-interface thread only.
#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "EditListCtrl.h"
#include "ToolPage.h"
#include "mendrel/pages/ScenarioPageLogic.h"

namespace mendrel::window {

// A prompt that forwards to the tool's prompt in use at each call.
class CCurrentPrompt : public pages::IToolPrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
  void StatusText(const std::string& text) override;
  std::string ChooseFile(const pages::FileDialogSpec& spec) override;
  std::string ChooseFolder(const std::string& title, const std::string& start) override;
  int RunModal(const pages::ModalSpec& spec, pages::IModalWork& work) override;
};

// Shows what changed in a pane: appended text at the end without moving the
// operator's selection, the view following the end only when it was there.
void SyncOutputPane(QPlainTextEdit* view, pages::COutputPane& pane);

class CScenarioPage : public CToolPage {
 public:
  explicit CScenarioPage(QWidget* parent = nullptr);
  ~CScenarioPage() override;
  QString Title() const override { return "Scenario Editor"; }

  pages::CScenarioPageLogic& Logic() { return m_logic; }
  // Shows the rows again, keeping the selection.
  void ShowRows();
  // Takes the engine's queued output into the panes.
  void DrainOutput();
  // The cell editor the logic chooses, opened on the cell (right click, keys).
  void OpenEditor(int item, int column);
  std::vector<int> SelectedItems() const;

  QPushButton* start;
  QPushButton* pause;
  QPushButton* stop;
  QPushButton* next;
  QPushButton* simulation;
  QPushButton* eventOn;
  QPushButton* clear;
  QPushButton* newScript;
  QPushButton* load;
  QPushButton* save;
  QPushButton* evaluate;
  QCheckBox* fastScenario;
  QCheckBox* onlyCheckParsing;
  CEditListCtrl* list;
  QPlainTextEdit* output;
  QLineEdit* currentLine;
  QLineEdit* expression;

 protected:
  // A right click on a cell opens its editor.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Run(void (pages::CScenarioPageLogic::*handler)());
  void OnEndLabelEdit(const LabelEdit& edit);
  bool OnListKey(QKeyEvent* event);
  void ShowOutput();

  CCurrentPrompt m_prompt;
  pages::CScenarioPageLogic m_logic;
};

}  // namespace mendrel::window
