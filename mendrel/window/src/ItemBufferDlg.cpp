/*
 * Puts the process's item buffer on screen: a modeless window with the items, a description and
 * the commands, plus a small dialog that asks for a place. Clicks, selected line numbers and
 * dropped file paths go to the CItemBuffer logic, which calls back to refill the list or to have a
 * place chosen. OK, Cancel and Escape just hide the window; it lives until its frame deletes it.
 * CreateItemBufferWindow() makes the picker, the buffer, the serial source and the window in that
 * order, and the window's destroyed signal takes the others down after it.
 */
#include "ItemBufferDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ItemWizardDlg.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

namespace itemui {

QPlainTextEdit* ReadOnlyText(const QString& name, QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  e->setReadOnly(true);
  e->setAccessibleName(name);
  return e;
}

void SetText(QPlainTextEdit* edit, const std::string& text) {
  QString s = QString::fromStdString(text);
  // The pair alone is replaced; a lone "\r" goes through to the edit unchanged.
  s.replace("\r\n", "\n");
  edit->setPlainText(s);
}

}  // namespace itemui

namespace {

// The tool's prompt as it stands at each call: tests and the frame install
// theirs after the buffer is made.
class CStatePrompt : public pages::IToolPrompt {
 public:
  int MessageBox(const std::string& t, const std::string& c, int b) override {
    return pages::ToolState().Prompt().MessageBox(t, c, b);
  }
  void StatusText(const std::string& t) override { pages::ToolState().Prompt().StatusText(t); }
  std::string ChooseFile(const pages::FileDialogSpec& s) override { return pages::ToolState().Prompt().ChooseFile(s); }
  std::string ChooseFolder(const std::string& t, const std::string& s) override {
    return pages::ToolState().Prompt().ChooseFolder(t, s);
  }
  int RunModal(const pages::ModalSpec& s, pages::IModalWork& w) override {
    return pages::ToolState().Prompt().RunModal(s, w);
  }
};

// Static, so the picker and the buffer get a prompt that outlives them. It holds no state and
// looks up the tool's current prompt at each call.
CStatePrompt g_StatePrompt;
// Not an owner: the frame deletes the window as its child, and the window's destructor clears this
// pointer.
CDlgItemBuffer* g_pWindow = nullptr;
std::unique_ptr<pages::CItemPicker> g_pPicker;
std::unique_ptr<pages::COperatorSerialSource> g_pSerials;

}  // namespace

// ---- place chooser --------------------------------------------------------

CDlgSelectPlace::CDlgSelectPlace(QWidget* parent, pages::CItemBuffer& buffer, const std::vector<std::string>& names,
                                 int preselect)
    : QDialog(parent), m_Buffer(buffer) {
  setWindowTitle("Select Place");
  auto* grid = new QGridLayout(this);
  auto* text = new QLabel("Please select a place.", this);
  m_pPlaces = new QComboBox(this);
  m_pPlaces->setAccessibleName("Please select a place.");
  text->setBuddy(m_pPlaces);
  for (const std::string& n : names) m_pPlaces->addItem(QString::fromStdString(n));
  if (names.empty()) {
    // The empty list shows this text and offers nothing to choose.
    m_pPlaces->setEditable(true);
    m_pPlaces->setEditText("[None");
    m_pPlaces->setCurrentIndex(-1);
  } else {
    // A negative preselect means no preference: -1 selects entry 0, while 2 selects entry 2.
    m_pPlaces->setCurrentIndex(preselect >= 0 ? preselect : 0);
  }
  auto* ok = itemui::Button("&OK", this);
  auto* cancel = itemui::Button("Cancel", this);
  ok->setDefault(true);
  grid->addWidget(text, 0, 0, 1, 3);
  grid->addWidget(m_pPlaces, 1, 0, 1, 3);
  grid->addWidget(ok, 2, 1);
  grid->addWidget(cancel, 2, 2);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(260);
}

void CDlgSelectPlace::accept() {
  // The constructor makes the box editable just for an empty list, so editable means there is
  // nothing to choose. -1 is passed then, whatever text stands in the box.
  int i = m_pPlaces->isEditable() ? -1 : m_pPlaces->currentIndex();
  // The buffer has the last word; if it refuses the place, the dialog stays open.
  if (!m_Buffer.AcceptPlace(i)) return;
  QDialog::accept();
}

// ---- the buffer window ----------------------------------------------------

CDlgItemBuffer::CDlgItemBuffer(QWidget* parent, pages::CItemBuffer& buffer) : QDialog(parent), m_Buffer(buffer) {
  setWindowTitle("Item Buffer");
  setModal(false);
  setAcceptDrops(true);
  auto* grid = new QGridLayout(this);
  auto* listLabel = new QLabel("Items", this);
  m_pList = new QListWidget(this);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setAccessibleName("Items");
  listLabel->setBuddy(m_pList);
  m_pInfo = itemui::ReadOnlyText("Description", this);
  grid->addWidget(listLabel, 0, 0);
  grid->addWidget(m_pList, 1, 0, 8, 1);
  grid->addWidget(m_pInfo, 1, 1, 8, 1);

  m_pMove = itemui::Button("&Move", this);
  m_pCopy = itemui::Button("Co&py", this);
  m_pDelete = itemui::Button("&Delete", this);
  m_pCreate = itemui::Button("&Create", this);
  m_pEdit = itemui::Button("&Edit", this);
  m_pLoad = itemui::Button("&Load", this);
  m_pSave = itemui::Button("&Save", this);
  m_pNoSerial = new QCheckBox("No Serial", this);
  m_pNoSerial->setAccessibleName("No Serial");
  m_pItemFind = itemui::Button("ItemFind", this);
  m_pOk = itemui::Button("&OK", this);
  m_pCancel = itemui::Button("Cancel(&X)", this);
  auto* side = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{m_pMove, m_pCopy, m_pDelete, m_pCreate, m_pEdit, m_pLoad, m_pSave,
                                                    m_pNoSerial, m_pItemFind})
    side->addWidget(w);
  side->addStretch();
  side->addWidget(m_pOk);
  side->addWidget(m_pCancel);
  grid->addLayout(side, 0, 2, 9, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 2);

  QWidget* order[] = {m_pList, m_pInfo, m_pMove,     m_pCopy,     m_pDelete, m_pCreate, m_pEdit,
                      m_pLoad, m_pSave, m_pNoSerial, m_pItemFind, m_pOk,     m_pCancel};
  // Links each widget to the one before it, so the array above is the whole tab order; a new
  // control belongs in both the layout and the array.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] { OnSelection(); });
  // Move and Copy run the same OnPlace() and differ in the flag alone: true moves, false copies.
  connect(m_pMove, &QPushButton::clicked, this, [this] { m_Buffer.OnPlace(SelectedLines(), true); });
  connect(m_pCopy, &QPushButton::clicked, this, [this] { m_Buffer.OnPlace(SelectedLines(), false); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] { m_Buffer.OnDelete(SelectedLines()); });
  connect(m_pCreate, &QPushButton::clicked, this, [this] { m_Buffer.OnCreate(); });
  // Edit works on the current line alone, which is -1 when there is none, while Move, Copy, Delete
  // and Save take the whole selection.
  connect(m_pEdit, &QPushButton::clicked, this, [this] { m_Buffer.OnEdit(m_pList->currentRow()); });
  connect(m_pLoad, &QPushButton::clicked, this, [this] { m_Buffer.OnLoad(); });
  connect(m_pSave, &QPushButton::clicked, this, [this] { m_Buffer.OnSave(SelectedLines()); });
  connect(m_pNoSerial, &QCheckBox::toggled, this, [this](bool on) { m_Buffer.m_bNoSerial = on; });
  connect(m_pOk, &QPushButton::clicked, this, &CDlgItemBuffer::hide);
  connect(m_pCancel, &QPushButton::clicked, this, &CDlgItemBuffer::hide);

  // The window owns the page runner and lends the wizard a raw pointer, which the destructor takes
  // back before the runner is freed.
  m_pWizardDialogs = std::make_unique<CQtWizardDialogs>(this);
  m_Buffer.Wizard().SetDialogs(m_pWizardDialogs.get());
  // Registered last, since ListChanged() touches the list and the description.
  m_Buffer.SetView(this);
  resize(620, 380);
}

CDlgItemBuffer::~CDlgItemBuffer() {
  // The buffer outlives this window, so both pointers into it are withdrawn here while the buffer
  // still exists.
  m_Buffer.SetView(nullptr);
  m_Buffer.Wizard().SetDialogs(nullptr);
}

std::vector<int> CDlgItemBuffer::SelectedLines() const {
  std::vector<int> rows;
  for (QListWidgetItem* i : m_pList->selectedItems()) rows.push_back(m_pList->row(i));
  // selectedItems() follows no promised order; the logic gets line numbers in ascending order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CDlgItemBuffer::ListChanged() {
  m_pList->clear();
  for (const auto& line : m_Buffer.Lines()) m_pList->addItem(QString::fromStdString(line.text));
  // The description may belong to a line that has moved or gone, so it is emptied with the list.
  m_pInfo->clear();
}

int CDlgItemBuffer::ChoosePlace(const std::vector<std::string>& names, int preselect) {
  CDlgSelectPlace dlg(this, m_Buffer, names, preselect);
  // -1 tells the buffer that the user cancelled.
  if (dlg.exec() != QDialog::Accepted) return -1;
  // The entries were added in the order of `names`, so the box's index is also the index into
  // `names`.
  return dlg.Places()->currentIndex();
}

void CDlgItemBuffer::ShowBuffer() {
  show();
  // show() does nothing for a window already visible but covered, so it is also raised and given
  // the focus.
  raise();
  activateWindow();
}

void CDlgItemBuffer::OnSelection() {
  int row = m_pList->currentRow();
  // The current line need not be selected: a Ctrl+click can deselect it and leave it current. The
  // old description then stays.
  if (row < 0 || !m_pList->item(row)->isSelected()) return;
  itemui::SetText(m_pInfo, m_Buffer.SelectionText(row));
}

void CDlgItemBuffer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  // Asks the logic to bring the list up to date at each showing, since the buffer can be worked on
  // while the window is hidden.
  m_Buffer.RefreshList();
}

void CDlgItemBuffer::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  m_Buffer.RefreshList();
}

void CDlgItemBuffer::dragEnterEvent(QDragEnterEvent* e) {
  // Accepts the drag as soon as it carries URLs; dropEvent() sorts out which of them are files.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CDlgItemBuffer::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  // A web address has no local path and is skipped. If nothing is left, the buffer gets an empty
  // list.
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  // Pushes onto the application's cursor stack, so it has to be matched by the restore after the
  // files are handled.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_Buffer.OnDropFiles(paths);
  QApplication::restoreOverrideCursor();
  e->acceptProposedAction();
}

// ---- the process's buffer -------------------------------------------------

namespace {
// Deletes the process's buffer when its window goes with the frame.
class CBufferWindow : public CDlgItemBuffer {
 public:
  using CDlgItemBuffer::CDlgItemBuffer;
  // Runs before QObject emits destroyed, so ItemBufferWindow() already gives null while the rest
  // is taken down. The test leaves the pointer alone if it names another window.
  ~CBufferWindow() override {
    if (g_pWindow == this) g_pWindow = nullptr;
  }
};
}  // namespace

CDlgItemBuffer* ItemBufferWindow() { return g_pWindow; }

CDlgItemBuffer* CreateItemBufferWindow(QWidget* frame) {
  // A second call returns the existing window and ignores `frame`, so the process keeps one
  // buffer.
  if (g_pWindow) return g_pWindow;
  pages::CToolState& state = pages::ToolState();
  // The buffer is given a reference to the picker, so the picker has to exist first.
  g_pPicker = std::make_unique<pages::CItemPicker>(state.Tables(), g_StatePrompt);
  pages::SetItemPicker(g_pPicker.get());
  pages::CItemBuffer* buffer =
      pages::CreateItemBuffer(state.Tables(), &state.ColorStrings(), g_StatePrompt, *g_pPicker);
  // Without a buffer there is no window, so the caller must be ready for null.
  if (!buffer) return nullptr;
  g_pSerials = std::make_unique<pages::COperatorSerialSource>(state);
  buffer->SetSerialSource(g_pSerials.get());
  // The record is read through the CHARDATA layout, so the bytes behind CharacterRecord() have to
  // match that struct.
  buffer->SetCharacter(reinterpret_cast<const CHARDATA*>(state.CharacterRecord()));
  // Owned by `frame` through Qt's parent link, hence no smart pointer here.
  g_pWindow = new CBufferWindow(frame, *buffer);
  g_pWindow->setWindowFlags(Qt::Dialog);
  g_pWindow->hide();
  // The window goes first, with its frame; the buffer, picker and serials after it.
  QObject::connect(g_pWindow, &QObject::destroyed, [] {
    // The buffer goes before the picker and the serial source, because it was handed references to
    // both. It is still alive up to here, so the window's destructor could detach itself from it.
    pages::DestroyItemBuffer();
    // Unregistered before the reset, so nobody can fetch a picker that has been freed.
    pages::SetItemPicker(nullptr);
    g_pPicker.reset();
    g_pSerials.reset();
  });
  return g_pWindow;
}

}  // namespace mendrel::window
