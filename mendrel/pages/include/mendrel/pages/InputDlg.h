// The two input dialogs other dialogs and pages ask one value with:
//   CInputText    "Input Dialog" (window: CDlgInput): a prompt, one text
//   CInputNumber  the number input (window: CDlgInput2): a prompt, one int32
// A caller that needs a value sets `requireValue`; the dialog then refuses
// empty input and stays open. Callers read the value after the dialog ended
// with 1, and handle Cancel as they always did.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

namespace mendrel::pages {

class CInputText {
 public:
  static constexpr const char* kEmptyStatus = "Search key is empty.";
  // "Insert": takes the text. An empty text sets the status text; the dialog
  // ends with 1 (returns true) unless the caller requires a value.
  bool Insert(const std::string& utf8);

  std::string m_Prompt;  // UTF-8, "" when the caller sets none
  std::string m_Input;   // UTF-8, valid after the dialog ended with 1
  std::string m_Status;
  bool m_bRequireValue = false;
};

class CInputNumber {
 public:
  // "OK": takes the number. A text that is not a whole int32 number is
  // refused with `*why` set (the dialog stays open); so is an empty one.
  bool Ok(const std::string& text, std::string* why);

  std::string m_Prompt;  // UTF-8
  int32_t m_nNumber = 0;
};

}  // namespace mendrel::pages
