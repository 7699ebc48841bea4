#include "GuildInput.h"

#include "InputDlgs.h"
#include "mendrel/pages/InputDlg.h"

namespace mendrel::window {

bool AskGuildInput(QWidget* parent, const std::string& prompt, std::string& text) {
  pages::CInputText input;
  input.m_Prompt = prompt;
  // Every caller here looks a name up; an empty one would only ask the
  // server for nothing.
  input.m_bRequireValue = true;
  CDlgInput dlg(parent, input);
  if (dlg.exec() != QDialog::Accepted) return false;
  text = input.m_Input;
  return true;
}

}  // namespace mendrel::window
