// How the window asks and tells the person at the console: message boxes
// with the system's captions and buttons, and the open-file dialog. Tests put
// their own answers in place of both.
#pragma once
#include <QStringList>
#include <functional>

#include "ConsoleLogic.h"

class QWidget;

namespace pellory::window {

// The prompt in use (a QMessageBox one unless a test set another).
console::IConsolePrompt& Prompt();
// Replaces the prompt; null restores the message boxes. The caller keeps ownership.
void SetPrompt(console::IConsolePrompt* prompt);

// Chooses existing files for a transfer; the default is QFileDialog.
using FileChooser = std::function<QStringList(QWidget* parent)>;
QStringList ChooseFiles(QWidget* parent);
void SetFileChooser(FileChooser chooser);

}  // namespace pellory::window
