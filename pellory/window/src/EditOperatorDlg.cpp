/*
 * Edits one operator's fields in a form and holds the result in m_Fields. The constructor copies
 * the initial values into the widgets; accept() reads them back, has CheckEditor judge them and
 * stores them only when they pass. After a cancel or a refused check m_Fields is therefore
 * unchanged.
 */
#include "EditOperatorDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "Prompt.h"

namespace pellory::window {

CEditOperatorDlg::CEditOperatorDlg(QWidget* parent, const console::EditorFields& initial, bool passwordEditable,
                                   bool emptyKeepsPassword)
    : QDialog(parent),
      m_Fields(initial),
      m_bPasswordEditable(passwordEditable),
      m_bEmptyKeepsPassword(emptyKeepsPassword) {
  setWindowTitle("Edit Operator");
  auto* form = new QFormLayout(this);
  // The limit counts characters, whereas the record counts CP949 bytes, where a Korean character
  // takes two. MakeOperatorInfo does the final cut.
  auto edit = [&](const std::string& text, int max) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setMaxLength(max);
    return e;
  };
  // Fields hold 15 characters (127 for the descriptor), the widths of the record less the terminator.
  m_pAccount = edit(initial.account, 15);
  m_pLevel = new QComboBox(this);
  const char* levels[] = {"Lookie", "Operator", "Editor", "Director"};
  // Each item carries its level number as data, one more than its row: "Operator" is row 1 and
  // level 2.
  for (int i = 0; i < 4; ++i) m_pLevel->addItem(levels[i], i + 1);
  // A level outside 1..4 leaves no row selected, where index 0 would show "Lookie".
  m_pLevel->setCurrentIndex(initial.level >= 1 && initial.level <= 4 ? initial.level - 1 : -1);
  m_pPassword = edit(initial.password, 15);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pRefirm = edit(initial.confirm, 15);
  m_pRefirm->setEchoMode(QLineEdit::Password);
  m_pName = edit(initial.name, 15);
  m_pDescriptor = edit(initial.descriptor, 127);
  // The same flag goes to CheckEditor, which skips the password tests when these fields are
  // disabled.
  m_pPassword->setEnabled(passwordEditable);
  m_pRefirm->setEnabled(passwordEditable);
  if (emptyKeepsPassword) m_pPassword->setPlaceholderText("(unchanged)");
  form->addRow("Account", m_pAccount);
  form->addRow("Level", m_pLevel);
  form->addRow("Password", m_pPassword);
  form->addRow("Refirm", m_pRefirm);
  form->addRow("Name", m_pName);
  form->addRow("Descriptor", m_pDescriptor);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CEditOperatorDlg::accept() {
  // Starts from the stored fields so that the level survives when no row is selected.
  console::EditorFields f = m_Fields;
  f.account = m_pAccount->text().toStdString();
  f.password = m_pPassword->text().toStdString();
  f.confirm = m_pRefirm->text().toStdString();
  f.name = m_pName->text().toStdString();
  f.descriptor = m_pDescriptor->text().toStdString();
  console::EditorCheck check = console::CheckEditor(f, m_bPasswordEditable, m_bEmptyKeepsPassword);
  if (check != console::EDITOR_OK) {
    std::string text, caption;
    console::EditorMessage(check, text, caption);
    Prompt().MessageBox(text, caption, console::BUTTONS_OK);
    // Both entries are hidden by the echo mode, so neither can be checked by eye and both are
    // typed again. Other refusals leave the input as it is.
    if (check == console::EDITOR_PASSWORD_MISMATCH) {
      m_pPassword->clear();
      m_pRefirm->clear();
    }
    return;
  }
  // With no selection currentData() is invalid and toInt() would give 0, overwriting the initial
  // level.
  if (m_pLevel->currentIndex() >= 0) f.level = m_pLevel->currentData().toInt();
  m_Fields = f;
  QDialog::accept();
}

}  // namespace pellory::window
