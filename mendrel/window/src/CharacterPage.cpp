/*
 * Builds the character page and sends its events into m_logic. Button clicks, a choice in the data
 * list, a mode switch, a jump and dropped files all end in ShowValues, so the widgets follow the
 * logic's fields after each of them. m_showing is true while widgets are being filled, and the
 * radio buttons test it so that a redraw does not start a command. The nested sheet is not part of
 * that redraw; it works on the CCharSheet that m_logic holds.
 */
#include "CharacterPage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include "PageControls.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::window {
namespace {

using pagectl::Button;
using pagectl::Label;

using pagectl::Q;

CToolPage* MakeCharacterPage(QWidget* parent) { return new CCharacterPage(parent); }
// Constructed during static initialisation, which hands the factory over without other code having
// to name this class.
const PageRegistration kRegistration(PageKind::Character, MakeCharacterPage);

}  // namespace

// The order matters: widgets first, then the layouts that give them their parent, then the logic's
// hook and Init, and the signal connections last.
CCharacterPage::CCharacterPage(QWidget* parent) : CToolPage(parent), m_logic(pages::ToolState()) {
  setObjectName("CharacterPage");
  setAccessibleName("Character");
  setAcceptDrops(true);

  server = new QComboBox;
  character = new QLineEdit;
  search = Button("(&G)Search");
  backup = new QRadioButton("(&B)Backup");
  backup->setAccessibleName("(B)Backup");
  direct = new QRadioButton("(&D)Direct");
  direct->setAccessibleName("(D)Direct");
  dataList = new QComboBox;
  sheet = new CSheetView(m_logic.Sheet());
  save = Button("(&S)Save Chr");
  saveFile = Button("Save File");
  loadFile = Button("Load File");
  connected = new QLineEdit;
  connected->setReadOnly(true);
  release = Button("Release");

  auto* top = new QGridLayout;
  top->addWidget(Label("Server", server), 0, 0);
  top->addWidget(server, 0, 1);
  top->addWidget(Label("Character", character), 0, 2);
  top->addWidget(character, 0, 3);
  top->addWidget(search, 0, 4);
  top->addWidget(backup, 0, 5);
  top->addWidget(direct, 0, 6);
  dataListLabel = Label("Data List", dataList);
  top->addWidget(dataListLabel, 1, 0);
  top->addWidget(dataList, 1, 1, 1, 3);
  top->setColumnStretch(3, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(save);
  bottom->addWidget(saveFile);
  bottom->addWidget(loadFile);
  bottom->addSpacing(16);
  bottom->addWidget(Label("Connected", connected));
  bottom->addWidget(connected, 1);
  bottom->addWidget(release);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(sheet, 1);
  layout->addLayout(bottom);

  QWidget* order[] = {server, character, search,   backup,   direct,    dataList,
                      sheet,  save,      saveFile, loadFile, connected, release};
  // Twelve widgets give eleven pairs, from server-character to connected-release. Qt needs both
  // widgets of a pair in one window, so this comes after the layouts have adopted them.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // Set before Init, so that a call made from there already finds the hook. Control numbers not
  // listed here are ignored.
  m_logic.enableControl = [this](int control, bool on) {
    switch (control) {
      case pages::IDC_CHAR_GET_LIST: search->setEnabled(on); break;
      // Both conditions must hold: a call with on true still leaves Save disabled while
      // saveEnabled is false.
      case pages::IDC_CHAR_SAVE: save->setEnabled(on && m_logic.saveEnabled); break;
      case pages::IDC_CHAR_RELEASE: release->setEnabled(on); break;
      default: break;
    }
  };
  m_logic.Init();
  m_showing = true;
  for (const auto& s : m_logic.servers) server->addItem(Q(s));
  m_showing = false;

  connect(search, &QPushButton::clicked, this, [this] { Run(&pages::CCharacterPageLogic::OnGetList); });
  // One switch toggles both radio buttons, one off and one on; testing "on" makes that a single
  // command.
  connect(backup, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) SetMode(true);
  });
  connect(direct, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !m_showing) SetMode(false);
  });
  // Qt emits activated for a choice by the user only, so refilling the list in ShowValues does not
  // load an entry.
  connect(dataList, &QComboBox::activated, this,
          [this](int) { Run(&pages::CCharacterPageLogic::OnSelectBackupEntry); });
  connect(save, &QPushButton::clicked, this, [this] { Run(&pages::CCharacterPageLogic::OnSave); });
  connect(saveFile, &QPushButton::clicked, this, [this] { Run(&pages::CCharacterPageLogic::OnSaveFile); });
  connect(loadFile, &QPushButton::clicked, this, [this] { Run(&pages::CCharacterPageLogic::OnLoadFile); });
  connect(release, &QPushButton::clicked, this, [this] { Run(&pages::CCharacterPageLogic::OnRelease); });
  ShowValues();
  // ShowValues leaves the nested sheet alone, so the sheet gets its first record here.
  m_logic.Sheet().ShowCharacter(m_logic.Record(), &m_logic.GrowthList());
}

void CCharacterPage::SetMode(bool backupMode) {
  ReadControls();
  if (backupMode)
    m_logic.OnBackupMode();
  else
    m_logic.OnDirectMode();
  ShowValues();
}

// An index is -1 when its combo box has no current entry, and it goes into the fields as it is.
void CCharacterPage::ReadControls() {
  m_logic.fields.server = server->currentIndex();
  m_logic.fields.character = character->text().toStdString();
  m_logic.fields.backupEntry = dataList->currentIndex();
}

void CCharacterPage::ShowValues() {
  m_showing = true;
  // An index outside the list leaves the combo box as it stands: with three servers, -1 and 3 are
  // both passed over.
  if (m_logic.fields.server >= 0 && m_logic.fields.server < server->count())
    server->setCurrentIndex(m_logic.fields.server);
  character->setText(Q(m_logic.fields.character));
  pagectl::SetCaption(search, m_logic.SearchCaption());
  pagectl::ShowSource(m_logic.backupMode, backup, direct, dataListLabel, dataList);
  pagectl::Fill(dataList, m_logic.dataList, m_logic.fields.backupEntry);
  connected->setText(Q(m_logic.fields.connected));
  save->setEnabled(m_logic.saveEnabled);
  m_showing = false;
}

void CCharacterPage::Run(void (pages::CCharacterPageLogic::*handler)()) {
  ReadControls();
  (m_logic.*handler)();
  ShowValues();
}

// The controls are read first so that ShowValues does not put older field values over what the
// operator has typed or chosen.
void CCharacterPage::OnJump(const PAGE_JUMP& jump) {
  ReadControls();
  m_logic.OnJump(jump.server, std::string(platform::FieldText(jump.name, sizeof jump.name)));
  ShowValues();
}

void CCharacterPage::DropFiles(const std::vector<std::string>& paths) {
  ReadControls();
  m_logic.OnDropFiles(paths);
  ShowValues();
}

void CCharacterPage::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the drag was accepted here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CCharacterPage::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // URLs that are not local files are left out, so the list can be empty and still go to
  // DropFiles.
  for (const QUrl& u : event->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  DropFiles(paths);
  event->acceptProposedAction();
}

}  // namespace mendrel::window
