// The "Comment" dialog of a block: the memo that goes with the web block
// request. OK keeps at most 255 bytes of the text (CP949), never half a
// Korean letter; Cancel leaves the caller to use "Not comment.".
// User-interface thread only.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

namespace mendrel::window {

class CDlgComment : public QDialog {
 public:
  explicit CDlgComment(QWidget* parent = nullptr);
  // The memo (CP949) after the dialog ended with OK.
  const std::string& Memo() const { return m_memo; }
  // Runs the dialog modally; true with the memo on OK.
  static bool Ask(QWidget* parent, std::string& memo);

  QPlainTextEdit* text;
  QPushButton* ok;
  QPushButton* cancel;

 private:
  void OnOk();
  std::string m_memo;
};

}  // namespace mendrel::window
