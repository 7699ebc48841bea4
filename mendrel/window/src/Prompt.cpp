#include "Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "MainFrame.h"

namespace mendrel::window {

using namespace mendrel::pages;

namespace {

constexpr char16_t kZeroWidthSpace = 0x200B;

// The text with a break of zero width wherever a run without white space
// would grow wider than `width`.
QString BreakLongRuns(const QString& text, const QFontMetrics& fm, int width) {
  QString out;
  int run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QString ch(text[i]);
    if (text[i].isHighSurrogate() && i + 1 < text.size()) ch += text[++i];
    if (ch.size() == 1 && ch[0].isSpace()) {
      run = 0;
      out += ch;
      continue;
    }
    int w = fm.horizontalAdvance(ch);
    if (run > 0 && run + w > width) {
      out += QChar(kZeroWidthSpace);
      run = 0;
    }
    out += ch;
    run += w;
  }
  return out;
}

// Qt's box wraps a long text at its words, but a word wider than the widest
// box the screen allows (a long path, names run together) is cut at the
// box's right edge. Once the box has its size, such a word gets breaks of
// zero width, and the box takes the height of the wrapped text.
class CFittingMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);
    auto* label = findChild<QLabel*>("qt_msgbox_label");
    if (!label) return;
    const QFontMetrics fm(label->font());
    const int width = label->contentsRect().width();
    const QRect need = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label->text());
    if (width <= 0 || need.width() <= width) return;
    setText(BreakLongRuns(text(), fm, width));
  }
};

}  // namespace

CDlgModalWait::CDlgModalWait(QWidget* parent, const ModalSpec& spec, IModalWork* work)
    : QDialog(parent), m_pWork(work) {
  setWindowTitle(QString::fromStdString(spec.caption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_pText = new QLabel(QString::fromStdString(spec.text), this);
  m_pText->setAlignment(Qt::AlignCenter);
  m_pText->setMinimumWidth(260);
  layout->addWidget(m_pText);
  // No amount is known: a busy bar shows that the wait is alive.
  auto* busy = new QProgressBar(this);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setAccessibleName(m_pText->text());
  busy->setMaximumHeight(12);
  layout->addWidget(busy);
  m_pCancel = new QPushButton(QString::fromStdString(spec.cancelText.empty() ? "Cancel" : spec.cancelText), this);
  m_pCancel->setAccessibleName(m_pCancel->text());
  m_pCancel->setDefault(true);
  layout->addWidget(m_pCancel, 0, Qt::AlignCenter);
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
  // An interval of 0 would fire on each pass of the event loop, so 0 and negative values become 20
  // ms.
  m_Timer.setInterval(spec.intervalMs > 0 ? spec.intervalMs : 20);
  connect(&m_Timer, &QTimer::timeout, this, [this] { OnTick(); });
  // Fixed last, when the layout holds every widget that sizeHint must cover.
  setFixedSize(sizeHint());
}

// The result is reset before the timer starts, because OnTick does nothing in any other state. The
// first tick comes one interval later, inside exec. Any end code other than MODAL_OK is reported
// as MODAL_CANCEL.
int CDlgModalWait::Run() {
  m_nResult = MODAL_RUNNING;
  m_Timer.start();
  exec();
  m_Timer.stop();
  return m_nResult == MODAL_OK ? MODAL_OK : MODAL_CANCEL;
}

void CDlgModalWait::OnTick() {
  if (!m_pWork || m_nResult != MODAL_RUNNING) return;
  int r = m_pWork->Tick();
  if (r == MODAL_RUNNING) return;
  // Stored before done closes the dialog, so a reject arriving from here on finds the work ended
  // and does not call Cancelled.
  m_nResult = r;
  m_Timer.stop();
  done(r == MODAL_OK ? QDialog::Accepted : QDialog::Rejected);
}

void CDlgModalWait::reject() {
  // The operator's Cancel (button, Esc or the close box): the work stops
  // what it started before the dialog goes.
  if (m_nResult == MODAL_RUNNING) {
    // Set before Cancelled runs, so that neither a tick nor a second reject can reach the work
    // again.
    m_nResult = MODAL_CANCEL;
    m_Timer.stop();
    if (m_pWork) m_pWork->Cancelled();
  }
  QDialog::reject();
}

// An open modal dialog comes first, since it blocks the windows beneath it. With no active window
// and no frame the result is null and the box has no parent.
QWidget* CQtPrompt::Owner() const {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  return m_pFrame;
}

int CQtPrompt::MessageBox(const std::string& text, const std::string& caption, int buttons) {
  CFittingMessageBox box(Owner());
  box.setText(QString::fromStdString(text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (buttons) {
    case BUTTONS_OK_CANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BUTTONS_YES_NO_CANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case BUTTONS_YES_NO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BUTTONS_RETRY_CANCEL: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Retry: return ANSWER_RETRY;
    case QMessageBox::Yes: return ANSWER_YES;
    case QMessageBox::No: return ANSWER_NO;
    case QMessageBox::Cancel: return ANSWER_CANCEL;
    default: return ANSWER_OK;
  }
}

void CQtPrompt::StatusText(const std::string& text) {
  if (m_pFrame) m_pFrame->ShowStatusText(QString::fromStdString(text));
}

QString CQtPrompt::QtFilter(const std::string& windowsFilter) {
  QStringList parts = QString::fromStdString(windowsFilter).split('|');
  QStringList out;
  // Walks name and pattern pairs: "Logs|*.txt;*.log||" gives "Logs (*.txt *.log)". The empty name
  // after the last pair ends the list, and a name without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString name = parts[i];
    // Qt reads the patterns from the parentheses of the name.
    if (!name.contains('(')) name += " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    out << name;
  }
  return out.join(";;");
}

std::string CQtPrompt::ChooseFile(const FileDialogSpec& spec) {
  QFileDialog dlg(Owner(), QString::fromStdString(spec.title));
  dlg.setNameFilter(QtFilter(spec.filter));
  dlg.setDefaultSuffix(QString::fromStdString(spec.defaultExt));
  if (!spec.defaultName.empty()) dlg.selectFile(QString::fromStdString(spec.defaultName));
  dlg.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // An empty string is the caller's sign that nothing was chosen; ChooseFolder answers a cancel
  // the same way.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().front().toStdString();
}

std::string CQtPrompt::ChooseFolder(const std::string& title, const std::string& start) {
  QString dir =
      QFileDialog::getExistingDirectory(Owner(), QString::fromStdString(title), QString::fromStdString(start));
  return dir.toStdString();
}

int CQtPrompt::RunModal(const ModalSpec& spec, IModalWork& work) {
  CDlgModalWait dlg(Owner(), spec, &work);
  return dlg.Run();
}

}  // namespace mendrel::window
