// What the "Collection" dialog decides: it reads a list of characters
// ("server account character" per line) and stores each listed character
// with its account and its growth items as record files below a
// destination folder D: F\chr2\C.chr (or S+C.chr with "Insert Number"),
// F\item\<count><time>.itm, F\acc2\A.acc, where F is D\S, or D itself when
// "Insert Number" or "No Select" is checked.
//
// A run is a step machine: the dialog calls Step from its event loop, one
// list entry per step, so progress shows as each entry is done and a stop
// asked for between steps ends the run; every record transfer inside a step
// runs in the transfer dialog's own modal wait. An entry whose words are not
// single folder or file names is passed over and counted, so no list can
// write outside D. Every file goes through a temporary file and a rename.
//
// User-interface thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mendrel/pages/BatchList.h"

namespace mendrel::pages {

class CToolState;
class CDlgRequest;

class CCollection {
 public:
  struct Options {
    std::string destination;  // D as typed: a local path, or ".\x", "c:\x" Windows forms
    bool insertNumber = false;
    bool noSelect = false;
    bool autoGuild = false;  // shown, no effect
  };

  explicit CCollection(CToolState& state);
  ~CCollection();
  CCollection(const CCollection&) = delete;
  CCollection& operator=(const CCollection&) = delete;

  // "LoadList": empties the list, asks for the file (the working
  // character's name proposed) and reads it; the report ("Completed!
  // line: %d", "Error! line: %d") goes to a message box.
  void LoadList();
  // The list as read (tests and the dialog's count).
  void SetItems(std::vector<BatchListItem> items) { m_items = std::move(items); }
  const std::vector<BatchListItem>& Items() const { return m_items; }

  // "확인": starts a run over the list. Makes D with the folders above it;
  // false (with a message) when there is nothing to run or D cannot be made.
  bool Start(const Options& options);
  // One entry. True while the run goes on; false once it has ended (list
  // done, a stop, or a failure that ends it).
  bool Step();
  // A stop asked for between entries: the next Step ends the run.
  void RequestStop() { m_stop = true; }
  bool Running() const { return m_running; }

  // Progress: entries done (range 0..Total), entries passed over.
  int Done() const { return m_done; }
  int Total() const { return static_cast<int>(m_items.size()); }
  int Skipped() const { return m_skipped; }
  // The status line: "Server: %s, Acc: %s, Chr: %s" of the last entry,
  // with the count of entries passed over when there are any.
  const std::string& StatusLine() const { return m_status; }
  // Called with false while a connection is open and with true when the
  // run's connection closes ("확인" is disabled meanwhile).
  std::function<void(bool enabled)> runButton;

 private:
  enum EntryResult { kEntryDone, kEntryRetry, kEntryEnd };
  EntryResult RunEntry(const BATCH_ENTRY& e);
  bool FetchGrowth(const uint8_t* item, const std::string& itemFolder, EntryResult* failed);
  EntryResult AskRetry();
  void Finish();
  void SetStatus(const BATCH_ENTRY* e);

  CToolState& m_state;
  std::vector<BatchListItem> m_items;
  Options m_options;
  std::string m_root;  // D as a local path
  std::unique_ptr<CDlgRequest> m_request;
  bool m_connected = false;
  std::string m_server;  // of the open connection
  bool m_running = false;
  bool m_stop = false;
  size_t m_index = 0;
  int m_done = 0;
  int m_skipped = 0;
  std::string m_status;
};

}  // namespace mendrel::pages
