// The text of an output pane (the scenario page's engine output, the server
// manager's log and debug text), capped so that a chatty engine or debug peer
// cannot grow memory without bound: past the cap the oldest lines are dropped
// from the top, down to three quarters of it, so that drops are rare. The
// window asks what changed since it last looked: text to append, or a reset
// when lines were dropped or the pane was cleared. UTF-8; one thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace mendrel::pages {

class COutputPane {
 public:
  static constexpr size_t kDefaultCap = 256 * 1024;

  explicit COutputPane(size_t cap = kDefaultCap) : m_nCap(cap) {}

  // Appends at the end; carriage returns of "\r\n" line ends are dropped.
  void Append(std::string_view text);
  void Clear();
  const std::string& Text() const { return m_Text; }

  // What the window must do to catch up: true when it must show Text()
  // afresh; otherwise *appended is what came since the last call.
  bool TakeChanges(std::string* appended);

 private:
  size_t m_nCap;
  std::string m_Text;
  std::string m_Appended;
  bool m_bReset = false;
};

}  // namespace mendrel::pages
