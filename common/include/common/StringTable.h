// Numbered blocks of free text loaded from a text file, handed out by number
// (the operator tool's colour names come from one). Entries keep file order.
//
// Not thread-safe: loaded once, then read by its owner's thread.
//
// Format, as a Windows text-mode read delivers it (CR LF arrives as LF):
//   #Start:12#
//   first line
//   second line
//   #End#
// gives block 12 with the text "first line\nsecond line". The text starts on
// the line after the header and ends one byte before "#End#", which is the
// line break when the mark stands on a line of its own (a mark at the end of
// a text line costs that line its last character, as the stored files were
// written against it). Anything between "#End#" and the next "#" is ignored;
// every "#" outside a block starts a block.
#pragma once
#include <cstdint>

#include "common/LinkedList.h"

struct STRINGITEM {
  uint32_t number;
  char* text;  // owned by the table, NUL-terminated
};

// A list of STRINGITEM pointers; GetFirstItem/GetNextItem walk them in file
// order.
class CStringTable : public CLinkedList {
 public:
  CStringTable();
  ~CStringTable() override;

  // Frees an earlier load and reads the file. 1 at the end of the data; 0
  // when the file cannot be read (empty table) or a block's header or text
  // is not closed before the end (the blocks before it stay).
  int LoadStringTable(const char* path);
  // The text of the first entry with that number; null when there is none.
  const char* FindStringTable(uint32_t number);
  // Frees every entry and the list.
  void Destroy();

 private:
  void FreeEntries();
};
