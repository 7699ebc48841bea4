// A list of typed, variable-length records mirrored in a small binary file
// that begins with "UD". Each record carries a type byte and a length, so one
// file holds records of several kinds; the operators' server keeps its
// operator accounts (type 0), admitted addresses (type 1) and its option
// record (type 3) in one such file. Every change that asks for it rewrites the
// whole file through a temporary file renamed over the old one.
//
// No lock: a table used by more than one thread is guarded by its owner.
//
// File: "UD", then TABLERECORDs back to back to the end of the file; no count,
// no checksum, no end marker.
#pragma once
#include <cstdint>

#include "common/LinkedList.h"

#pragma pack(push, 1)
// One record, the same in the file and in memory (the data follows the header).
struct TABLERECORD {
  int8_t type;     // 0
  int16_t length;  // 1  number of data bytes, 0..32767
  // 3  data[length]
};
#pragma pack(pop)
static_assert(sizeof(TABLERECORD) == 3);

// The items of the list are TABLERECORD headers followed by their data, all
// allocated and freed by the table.
class CDataTable : public CLinkedList {
 public:
  // Record types the typed Insert and the keyed Find/Delete know.
  enum {
    TYPE_OPERATOR = 0,  // 188 bytes, first byte not 0; key: the text at offset 0
    TYPE_ADDRESS = 1,   // 16 bytes, a dotted address text (a pattern)
  };
  static constexpr int kOperatorSize = 188;
  static constexpr int kAddressSize = 16;
  // Stored key texts are compared within these bytes only: the account field
  // of an operator record and the whole address record.
  static constexpr int kOperatorKeySize = 16;
  static constexpr int kAddressKeySize = 16;
  // The remembered path holds at most this many characters.
  static constexpr int kMaxPath = 63;

  CDataTable();
  ~CDataTable() override;

  // Remembers the path, frees the records, initializes the list without a
  // maximum count and loads the file. A record whose length does not fit its
  // type (type 0 must be 188 bytes, type 1 16) is skipped; the load stops at a
  // negative length or a record that runs past the end of the file, keeping
  // what came before (still 1). 0 when the file cannot be read or does not
  // begin with "UD": the table is then empty and the path remembered, so a
  // later save creates the file. 0 with nothing remembered for a path longer
  // than kMaxPath characters.
  int OpenTable(const char* path);
  // Rewrites the file at the remembered path: "UD" and every record in list
  // order, through a temporary file renamed over the old one. A table holding
  // operator records is created with mode 0600. 0 when the file cannot be
  // written; the old file is then unchanged.
  int SaveTable();

  // Appends a record of the type's low 8 bits with a copy of length data
  // bytes; with save non-zero the file is rewritten, and a failed save takes
  // the record out again. 0 when data is null, the length is negative, the
  // table is not open, out of memory, or the save failed.
  int Insert(int type, int16_t length, const void* data, int save);
  // Typed form: type 0 copies 188 bytes (refused when the first is 0), type 1
  // copies 16 bytes; any other type gives 0. Saves as above.
  int Insert(int type, const void* data, int save);

  // Moves the table's cursor on to the next record of that type and returns
  // its data; null when there is none.
  void* Next(int type);
  // With restart non-zero the cursor first goes back to the start.
  void* Find(int type, int restart);
  // From the start: type 0, the first operator whose account equals key
  // without regard to ASCII case; type 1, the first address pattern that
  // admits the address key (AddrCmp). Null for an empty key or another type.
  // Moves the cursor to the record found.
  void* Find(int type, const char* key);
  // Puts the cursor before the first record.
  void Home();

  // Deletes and frees the record at the cursor (CLinkedList::DeleteItem
  // rules for direction); the file is not written.
  int Delete(int direction);
  // From the start, deletes the first record of type 0 or 1 whose stored text
  // equals key exactly (case-sensitive, also for addresses) and rewrites the
  // file; a failed save puts the record back and gives 0. 0 also for an empty
  // key, another type, or no match.
  int Delete(int type, const char* key);

  // 1 when the address matches the pattern: all four octets, or only the
  // first three when the pattern's fourth octet is 0.
  static int AddrCmp(const char* pattern, const char* address);
  // The octets of a dotted text, the first in the lowest byte; missing parts 0.
  static uint32_t AddressToDword(const char* text);

  const char* GetPath() const { return m_szPath; }

 private:
  void FreeRecords();
  int AppendRecord(int type, int16_t length, const void* data);
  int HasOperatorRecords();

  char m_szPath[64];
  // The cursor of Next, Find and Delete(direction). It follows the list's own
  // cursor rules but is kept here, so that the record under it is known when
  // it is deleted and freed.
  LISTPOS m_posCursor;
};
