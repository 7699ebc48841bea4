/*
 * Shows a modal text box and turns what was typed into a CP949 memo when OK is pressed. OnOk
 * stores the memo before it accepts, so Ask can read it as soon as exec returns.
 */
#include "CommentDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "mendrel/pages/BlockArea.h"
#include "platform/Text.h"

namespace mendrel::window {

CDlgComment::CDlgComment(QWidget* parent) : QDialog(parent) {
  setObjectName("CommentDialog");
  setWindowTitle("Comment");
  text = new QPlainTextEdit;
  text->setAccessibleName("Comment");
  // Tab moves on to OK instead of typing a tab character into the memo.
  text->setTabChangesFocus(true);
  ok = new QPushButton("OK");
  ok->setAccessibleName("OK");
  ok->setDefault(true);
  cancel = new QPushButton("Cancel");
  cancel->setAccessibleName("Cancel");
  auto* label = new QLabel("&Comment");
  label->setBuddy(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(label);
  top->addWidget(text);
  top->addLayout(buttons);
  setTabOrder(text, ok);
  setTabOrder(ok, cancel);
  resize(360, 200);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgComment::OnOk() {
  // Converted before it is cut, because the limit counts CP949 bytes: a Korean letter takes two
  // there but three in UTF-8.
  m_memo = pages::CutCommentMemo(platform::Utf8ToCp949(text->toPlainText().toStdString()));
  accept();
}

bool CDlgComment::Ask(QWidget* parent, std::string& memo) {
  CDlgComment dlg(parent);
  // On Cancel the caller's memo keeps its former value.
  if (dlg.exec() != QDialog::Accepted) return false;
  memo = dlg.Memo();
  return true;
}

}  // namespace mendrel::window
