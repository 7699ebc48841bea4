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
  void SetItems(std::vector<BatchListItem> items) { items_ = std::move(items); }
  const std::vector<BatchListItem>& Items() const { return items_; }

  // "확인": false (with a message) when the list is empty.
  bool Start();
  // One entry; true while the run goes on.
  bool Step();
  void RequestStop() { stop_ = true; }
  bool Running() const { return running_; }

  int Done() const { return done_; }
  int Total() const { return static_cast<int>(items_.size()); }
  int Skipped() const { return skipped_; }
  // Characters whose raised gold was stored.
  int Stored() const { return stored_; }
  const std::string& StatusLine() const { return status_; }
  // Called with false when a run starts and with true when it ends.
  std::function<void(bool enabled)> runButton;

  // The gold raised by the macro's amount, held at the field's largest value.
  static int32_t RaisedGold(int32_t gold);

 private:
  enum EntryResult { kEntryDone, kEntryNext, kEntryEnd };
  EntryResult RunEntry(const BATCH_ENTRY& e);
  void Finish();
  void SetStatus(const std::string& text);

  CToolState& state_;
  std::vector<BatchListItem> items_;
  bool running_ = false;
  bool stop_ = false;
  size_t index_ = 0;
  int done_ = 0;
  int skipped_ = 0;
  int stored_ = 0;
  std::string status_;
};

}  // namespace mendrel::pages
