#include "InputDlgs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ItemBufferDlg.h"

namespace mendrel::window {

CDlgInput::CDlgInput(QWidget* parent, pages::CInputText& input) : QDialog(parent), m_Input(input) {
  setWindowTitle("Input Dialog");
  auto* grid = new QGridLayout(this);
  m_pPrompt = new QLabel(QString::fromStdString(input.m_Prompt), this);
  m_pPrompt->setWordWrap(true);
  m_pInput = new QLineEdit(QString::fromStdString(input.m_Input), this);
  m_pInput->setAccessibleName(input.m_Prompt.empty() ? QString("Input") : QString::fromStdString(input.m_Prompt));
  m_pPrompt->setBuddy(m_pInput);
  m_pStatus = new QLineEdit(this);
  m_pStatus->setReadOnly(true);
  m_pStatus->setFocusPolicy(Qt::NoFocus);
  m_pStatus->setAccessibleName("Status");
  m_pInsert = itemui::Button("Insert", this);
  // Enter in the text field presses the default button and so takes the same path as a click.
  m_pInsert->setDefault(true);
  m_pCancel = itemui::Button("Cancel", this);
  grid->addWidget(m_pPrompt, 0, 0, 1, 3);
  grid->addWidget(m_pInput, 1, 0, 1, 3);
  grid->addWidget(m_pStatus, 2, 0, 1, 3);
  grid->addWidget(m_pInsert, 3, 1);
  grid->addWidget(m_pCancel, 3, 2);
  setTabOrder(m_pInput, m_pInsert);
  setTabOrder(m_pInsert, m_pCancel);
  // QDialog::accept is virtual, so the click reaches the override below and the text is tested
  // before the dialog closes.
  connect(m_pInsert, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(320);
}

void CDlgInput::accept() {
  bool done = m_Input.Insert(m_pInput->text().toStdString());
  // Read after Insert(), and shown whether or not the text was taken; after a refusal it stays on
  // screen.
  m_pStatus->setText(QString::fromStdString(m_Input.m_Status));
  if (done) QDialog::accept();
}

CDlgInput2::CDlgInput2(QWidget* parent, pages::CInputNumber& input) : QDialog(parent), m_Input(input) {
  setWindowTitle("");
  auto* grid = new QGridLayout(this);
  m_pPrompt = itemui::ReadOnlyText("Prompt", this);
  itemui::SetText(m_pPrompt, input.m_Prompt);
  m_pPrompt->setMaximumHeight(60);
  m_pNumber = new QLineEdit(QString::number(input.m_nNumber), this);
  m_pNumber->setAccessibleName(input.m_Prompt.empty() ? QString("Number") : QString::fromStdString(input.m_Prompt));
  m_pWhy = pagectl::ValueLabel("Status", this);
  m_pOk = itemui::Button("OK", this);
  m_pOk->setDefault(true);
  grid->addWidget(m_pPrompt, 0, 0, 1, 2);
  grid->addWidget(m_pNumber, 1, 0, 1, 2);
  grid->addWidget(m_pWhy, 2, 0, 1, 2);
  grid->addWidget(m_pOk, 3, 1);
  setTabOrder(m_pNumber, m_pOk);
  connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(300);
}

void CDlgInput2::accept() {
  std::string why;
  // The field has no validator, so anything typed, even nothing, comes here as text and Ok() has
  // to parse it.
  if (!m_Input.Ok(m_pNumber->text().toStdString(), &why)) {
    m_pWhy->setText(QString::fromStdString(why));
    m_pNumber->setFocus();
    // With the refused text selected, the next key typed replaces it.
    m_pNumber->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace mendrel::window
