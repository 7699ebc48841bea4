// The "Castle" page of the main sheet: thin widgets over CDlgCastleLogic.
// Each command copies the controls into the logic, runs its handler and
// shows what it left. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "ToolPage.h"
#include "mendrel/pages/CastlePage.h"

namespace mendrel::window {

class CDlgCastle : public CToolPage {
 public:
  explicit CDlgCastle(QWidget* parent = nullptr);
  QString Title() const override { return "Castle"; }

  pages::CDlgCastleLogic& Logic() { return m_logic; }
  void Run(void (pages::CDlgCastleLogic::*handler)());

  QComboBox* server;
  QLineEdit* castleNumber;
  QPushButton* find;
  QRadioButton* backup;
  QRadioButton* direct;
  QLabel* dataListLabel;
  QComboBox* dataList;
  QPushButton* save;
  QPlainTextEdit* owner;
  QPushButton* setOwner;
  QPushButton* ownerUnion;
  QPlainTextEdit* siege;
  QPushButton* apply;
  QPushButton* moveToOwner;
  QPushButton* skip;
  QPushButton* clear;
  QPushButton* applicantUnion;
  QLineEdit* gold;
  QComboBox* potion;
  QComboBox* weapon;
  QComboBox* warp;
  QComboBox* weight;
  QTreeWidget* list;

 private:
  void ReadControls();
  void ShowValues();
  void OpenUnion(const pages::UnionTarget& target);

  pages::CDlgCastleLogic m_logic;
  bool m_showing = false;
};

}  // namespace mendrel::window
