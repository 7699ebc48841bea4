/*
 * Routes questions and file choices through two replaceable hooks, falling back to Qt's own
 * dialogs when none is set. The hooks are plain globals without a lock.
 */
#include "Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace pellory::window {
namespace {

class MessageBoxPrompt : public console::IConsolePrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    // The active window becomes the parent, so the box is modal over whichever dialog asked.
    QMessageBox box(QApplication::activeWindow());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    switch (buttons) {
      case console::BUTTONS_OK_CANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case console::BUTTONS_YES_NO_CANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
      case QMessageBox::Yes: return console::ANSWER_YES;
      case QMessageBox::No: return console::ANSWER_NO;
      case QMessageBox::Cancel: return console::ANSWER_CANCEL;
      // Takes in the Ok button. Closing a box that has a Cancel button, by Escape for instance,
      // counts as Cancel.
      default: return console::ANSWER_OK;
    }
  }
};

MessageBoxPrompt defaultPrompt;
console::IConsolePrompt* current = nullptr;
FileChooser chooser;

}  // namespace

console::IConsolePrompt& Prompt() { return current ? *current : defaultPrompt; }
void SetPrompt(console::IConsolePrompt* prompt) { current = prompt; }

// An empty list means that nothing was chosen. An empty chooser function brings back the file
// dialog.
QStringList ChooseFiles(QWidget* parent) {
  if (chooser) return chooser(parent);
  return QFileDialog::getOpenFileNames(parent, QString(), QString(), "All Files (*)");
}
void SetFileChooser(FileChooser c) { chooser = std::move(c); }

}  // namespace pellory::window
