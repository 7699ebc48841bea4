// The "Account" page of the main sheet: thin widgets over CAccountPageLogic
// (the account half) and CBlockAreaLogic (the "Blocking" and "All Block"
// areas). Each command copies the controls into the logic's fields, runs the
// logic's handler and shows what it left. Files dropped on the page go to
// the ".acc" drop; a one-second timer renews the block's start time.
// User-interface thread only.
#pragma once
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>
#include <functional>

#include "ToolPage.h"
#include "mendrel/pages/AccountPage.h"
#include "mendrel/pages/BlockArea.h"

namespace mendrel::window {

// Refuses a text longer than an account name field holds, counted in CP949
// bytes, so a name that would be cut to another account's is never typed.
class CAccountNameValidator : public QValidator {
 public:
  explicit CAccountNameValidator(QObject* parent = nullptr) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;
};

class CAccountPage : public CToolPage {
 public:
  explicit CAccountPage(QWidget* parent = nullptr);
  ~CAccountPage() override;
  QString Title() const override { return "Account"; }
  void OnJump(const PAGE_JUMP& jump) override;

  pages::CAccountPageLogic& Logic() { return m_logic; }
  pages::CBlockAreaLogic& Block() { return m_block; }
  // Runs a command as its control does: controls in, handler, values out.
  void Run(void (pages::CAccountPageLogic::*handler)());
  void RunBlock(void (pages::CBlockAreaLogic::*handler)());
  // What a drop of these local files on the page does.
  void DropFiles(const std::vector<std::string>& paths);
  // The window that "Common" shows: the inventory over the account's stash.
  QWidget* CommonWindow() const { return m_common; }
  // How the page asks for a typed text and for the comment (tests replace them).
  std::function<bool(const std::string& prompt, std::string& text)> askText;
  std::function<bool(std::string& memo)> askComment;

  // Account half, in tab order.
  QComboBox* server;
  QLineEdit* account;
  QPushButton* getList;
  QRadioButton* backup;
  QRadioButton* direct;
  QLabel* dataListLabel;
  QComboBox* dataList;
  QTreeWidget* characters;
  QPushButton* insert;
  QPushButton* remove;
  QPushButton* refresh;
  QPushButton* saveAcc;
  QLineEdit* gold;
  QLineEdit* phone;
  QLineEdit* email;
  QLineEdit* endDate;
  QPlainTextEdit* connected;
  QLineEdit* releaseInfo;
  QPushButton* release;
  QPushButton* move;
  QPushButton* saveFile;
  QPushButton* loadFile;
  QPushButton* common;
  QPushButton* makeAccount;
  // Blocking and All Block.
  QLineEdit* blockAccount;
  QPushButton* loadBlock;
  QComboBox* blockClass;
  QLineEdit* startTime;
  QDateTimeEdit* endTime;
  QLineEdit* day;
  QLineEdit* hour;
  QPushButton* saveBlock;
  QPushButton* loadUser;
  QPushButton* allBlock;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ReadControls();
  void ShowValues();
  void ReadBlock();
  void ShowBlock();
  void ShowCommon();
  void Enable(int control, bool on);
  void BuildCommon();

  pages::CAccountPageLogic m_logic;
  pages::CBlockAreaLogic m_block;
  QTimer m_timer;
  QWidget* m_common = nullptr;
  bool m_showing = false;
};

}  // namespace mendrel::window
