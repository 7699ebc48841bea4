/*
 * Ties a modal dialog's widgets to a CDlgUnionLogic, which holds the text and the state of
 * Broadcast. Run calls Prepare, which has the logic fetch and then copies its values into the
 * widgets, and opens the dialog only when that worked. Insert and Delete run the logic and copy
 * the values again.
 */
#include "UnionDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "GuildInput.h"
#include "PageControls.h"

namespace mendrel::window {

namespace {
QPushButton* Button(const QString& text) { return pagectl::NoDefaultButton(text); }
}  // namespace

CDlgUnion::CDlgUnion(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Union");
  setObjectName("UnionDialog");
  text = new QPlainTextEdit;
  text->setReadOnly(true);
  text->setAccessibleName("Union");
  text->setMinimumSize(320, 120);
  broadcast = Button("Broadcast");
  insert = Button("Insert");
  remove = Button("Delete");
  close = Button("Close");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(broadcast);
  buttons->addWidget(insert);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* top = new QVBoxLayout(this);
  top->addWidget(text);
  top->addLayout(buttons);
  setTabOrder(text, broadcast);
  setTabOrder(broadcast, insert);
  setTabOrder(insert, remove);
  setTabOrder(remove, close);

  // The logic knows no widgets; when it needs typed text it calls this, which opens the input box
  // over the dialog.
  m_logic.askText = [this](const std::string& prompt, std::string& typed) {
    return AskGuildInput(this, prompt, typed);
  };
  connect(broadcast, &QPushButton::clicked, this, [this] {
    // A broadcast that returns false leaves the dialog open.
    if (m_logic.OnBroadcast()) accept();
  });
  connect(insert, &QPushButton::clicked, this, [this] {
    m_logic.OnInsert();
    ShowValues();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    m_logic.OnDelete();
    ShowValues();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgUnion::ShowValues() {
  // Carriage returns are dropped, so line feeds alone break the lines.
  text->setPlainText(QString::fromStdString(m_logic.text).remove('\r'));
  broadcast->setEnabled(m_logic.broadcastEnabled);
}

bool CDlgUnion::Prepare() {
  if (!m_logic.OnInitDialog()) return false;
  ShowValues();
  return true;
}

int CDlgUnion::Run() {
  if (!Prepare()) return QDialog::Rejected;
  return exec();
}

}  // namespace mendrel::window
