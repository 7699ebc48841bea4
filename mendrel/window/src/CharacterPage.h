// The "Character" page of the main sheet (CCharacterPage), shown at every
// operator level: thin widgets over pages::CCharacterPageLogic with the
// character sheet nested below them. Each command copies the controls into
// the logic's fields, runs the handler and shows what it left. Files
// dropped on the page load a ".chr". User-interface thread only.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CharSheetView.h"
#include "ToolPage.h"
#include "mendrel/pages/CharacterPage.h"

namespace mendrel::window {

class CCharacterPage : public CToolPage {
 public:
  explicit CCharacterPage(QWidget* parent = nullptr);
  QString Title() const override { return "Character"; }
  void OnJump(const PAGE_JUMP& jump) override;

  pages::CCharacterPageLogic& Logic() { return m_logic; }
  // Runs a command as its control does: controls in, handler, values out.
  void Run(void (pages::CCharacterPageLogic::*handler)());
  void DropFiles(const std::vector<std::string>& paths);

  QComboBox* server;
  QLineEdit* character;
  QPushButton* search;
  QRadioButton* backup;
  QRadioButton* direct;
  QLabel* dataListLabel;
  QComboBox* dataList;
  CSheetView* sheet;
  QPushButton* save;
  QPushButton* saveFile;
  QPushButton* loadFile;
  QLineEdit* connected;
  QPushButton* release;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ReadControls();
  void ShowValues();
  void SetMode(bool backupMode);

  pages::CCharacterPageLogic m_logic;
  bool m_showing = false;
};

}  // namespace mendrel::window
