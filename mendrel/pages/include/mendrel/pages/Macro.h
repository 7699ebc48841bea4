// What the "Macro" dialog decides: for each character of a list ("server
// account character number" per line) it reads the character from its game
// server, raises its gold by 1,000,000 and stores it back, over the direct
// game-server client.
//
// A character is stored only after a read with result 0 that brought a
// whole 10,240-byte record, the gold stops at the field's largest value
// instead of wrapping, and each store's reply is checked. A run is a step
// machine as the collection's is: one entry per Step, a stop asked for
// between entries ends it, and each request waits in the client's own
// "Waiting" dialog. Entries whose words are not plain names are passed over
// and counted.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/pages/BatchList.h"

namespace mendrel::pages {

class CToolState;

class CMacro {
 public:
  static constexpr int32_t kGoldRaise = 1000000;

  explicit CMacro(CToolState& state);
  ~CMacro();
  CMacro(const CMacro&) = delete;
  CMacro& operator=(const CMacro&) = delete;

  // "LoadList", as the collection's, in the macro's format.
  void LoadList();
  void SetItems(std::vector<BatchListItem> items) { m_items = std::move(items); }
  const std::vector<BatchListItem>& Items() const { return m_items; }

  // "확인": false (with a message) when the list is empty.
  bool Start();
  // One entry; true while the run goes on.
  bool Step();
  void RequestStop() { m_stop = true; }
  bool Running() const { return m_running; }

  int Done() const { return m_done; }
  int Total() const { return static_cast<int>(m_items.size()); }
  int Skipped() const { return m_skipped; }
  // Characters whose raised gold was stored.
  int Stored() const { return m_stored; }
  const std::string& StatusLine() const { return m_status; }
  // Called with false when a run starts and with true when it ends.
  std::function<void(bool enabled)> runButton;

  // The gold raised by the macro's amount, held at the field's largest value.
  static int32_t RaisedGold(int32_t gold);

 private:
  enum EntryResult { kEntryDone, kEntryNext, kEntryEnd };
  EntryResult RunEntry(const BATCH_ENTRY& e);
  void Finish();
  void SetStatus(const std::string& text);

  CToolState& m_state;
  std::vector<BatchListItem> m_items;
  bool m_running = false;
  bool m_stop = false;
  size_t m_index = 0;
  int m_done = 0;
  int m_skipped = 0;
  int m_stored = 0;
  std::string m_status;
};

}  // namespace mendrel::pages
