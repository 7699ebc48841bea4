/*
 * Takes over typed text or a typed integer: empty text is stored but refused when a value is
 * required, while text that does not parse keeps the old number.
 */
#include "mendrel/pages/InputDlg.h"

#include "mendrel/records/RecordText.h"

namespace mendrel::pages {

bool CInputText::Insert(const std::string& utf8) {
  m_Input = utf8;
  if (utf8.empty()) {
    m_Status = kEmptyStatus;
    return !m_bRequireValue;
  }
  m_Status.clear();
  return true;
}

bool CInputNumber::Ok(const std::string& text, std::string* why) {
  int32_t v;
  if (!records::ParseFieldNumber<int32_t>(text, &v)) {
    if (why) *why = "Please enter an integer.";
    return false;
  }
  m_nNumber = v;
  return true;
}

}  // namespace mendrel::pages
