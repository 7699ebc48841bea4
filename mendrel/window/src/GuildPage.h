// The "Guild" page of the main sheet: thin widgets over CGuildPageLogic.
// Each command copies the controls into the logic's fields, runs the
// logic's handler and shows what it left. Files dropped on the page go to
// the member drop; Ctrl with any key on the member list copies the selected
// members to the clipboard. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "ToolPage.h"
#include "mendrel/pages/GuildPage.h"

namespace mendrel::window {

class CGuildPage : public CToolPage {
 public:
  // The history file lies in the tool's working folder.
  explicit CGuildPage(QWidget* parent = nullptr, const std::string& historyPath = ".\\History.dat");
  QString Title() const override { return "Guild"; }
  void OnJump(const PAGE_JUMP& jump) override;

  pages::CGuildPageLogic& Logic() { return m_logic; }
  // Runs a command as its control does: controls in, handler, values out.
  void Run(void (pages::CGuildPageLogic::*handler)());
  // Rows of the member list that are selected, in list order.
  std::vector<int> SelectedMembers() const;
  // What a drop of these local files on the page does.
  void DropFiles(const std::vector<std::string>& paths);

  QComboBox* server;
  QLineEdit* guildName;
  QRadioButton* backup;
  QRadioButton* direct;
  QPushButton* find;
  QLabel* dataListLabel;
  QComboBox* dataList;
  QPushButton* save;
  QPushButton* saveFile;
  QPushButton* loadFile;
  QPushButton* newGuild;
  QLineEdit* name;
  QLineEdit* creationTime;
  QLineEdit* gold;
  QLineEdit* nonpayment;
  QLineEdit* nonpaymentValue;
  QLineEdit* guildCode;
  QLineEdit* unionCode;
  QPushButton* unionButton;
  QLabel* referenced;
  QTreeWidget* members;
  QPushButton* insertMember;
  QPushButton* deleteMember;
  QTreeWidget* notices;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadControls();
  void ShowValues();
  void OnUnion();

  pages::CGuildPageLogic m_logic;
  bool m_showing = false;
};

}  // namespace mendrel::window
