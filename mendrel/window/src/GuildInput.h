// The input dialog as the account, guild and castle pages and the union
// dialog ask it: one name, which may not be empty. User-interface thread only.
#pragma once
#include <QWidget>
#include <string>

namespace mendrel::window {

// Runs the input dialog with the prompt ("" for none); the typed text
// (UTF-8) in `text`, false when the operator cancelled.
bool AskGuildInput(QWidget* parent, const std::string& prompt, std::string& text);

}  // namespace mendrel::window
