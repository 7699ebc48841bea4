/*
 * Keeps the output text under a cap and tells the view, through TakeChanges, whether to add the
 * new text or to show the whole text again.
 */
#include "mendrel/pages/ScenarioOutputPane.h"

namespace mendrel::pages {

void COutputPane::Append(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR with its LF in the same call is dropped.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    clean += text[i];
  }
  m_Text += clean;
  if (!m_bReset) m_Appended += clean;
  if (m_Text.size() > m_nCap) {
    // With a cap of 1000, 750 bytes are aimed for: 1100 bytes lose at least 350.
    size_t keep = m_nCap / 4 * 3;
    size_t cut = m_Text.size() - keep;
    // Drop whole lines where there is a line end to cut at.
    size_t nl = m_Text.find('\n', cut);
    if (nl != std::string::npos && nl + 1 < m_Text.size()) cut = nl + 1;
    // Never half a UTF-8 character.
    while (cut < m_Text.size() && (static_cast<unsigned char>(m_Text[cut]) & 0xC0) == 0x80) ++cut;
    m_Text.erase(0, cut);
    m_bReset = true;
    m_Appended.clear();
  }
}

void COutputPane::Clear() {
  m_Text.clear();
  m_Appended.clear();
  m_bReset = true;
}

// True means reload everything; appended is then empty.
bool COutputPane::TakeChanges(std::string* appended) {
  bool reset = m_bReset;
  if (appended) *appended = reset ? std::string() : m_Appended;
  m_Appended.clear();
  m_bReset = false;
  return reset;
}

}  // namespace mendrel::pages
