// One player account as the game servers and the backup server hand it over
// and as ".acc" files keep it, and the holder that the account page, the
// make-account dialog and the collection dialog keep it in. The tool reads
// only the name, the four character slots, the stash gold and the stash; every
// other byte travels unchanged from where the record came to where it goes.
//
// Not thread-safe: each holder belongs to the page or dialog that created it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mendrel {

#pragma pack(push, 1)

struct ACCOUNTDATA {
  char account[15];           // 0: NUL-terminated when shorter
  uint8_t reserved1[108];     // 15: carried unchanged
  char characterName[4][15];  // 123: slot names; first byte 0 = free slot
  uint8_t characterClass[4];  // 183: 1 Fighter, 2 Valkyrie, 3 Magician, 4 Savage
  uint8_t characterLevel[4];  // 187
  uint8_t reserved2[100];     // 191: carried unchanged
  int32_t gold;               // 291: stash gold
  uint8_t items[50][64];      // 295: the common stash, one 64-byte item per slot
};
static_assert(sizeof(ACCOUNTDATA) == 3495);
static_assert(offsetof(ACCOUNTDATA, characterName) == 123);
static_assert(offsetof(ACCOUNTDATA, characterClass) == 183);
static_assert(offsetof(ACCOUNTDATA, characterLevel) == 187);
static_assert(offsetof(ACCOUNTDATA, gold) == 291);
static_assert(offsetof(ACCOUNTDATA, items) == 295);

// A character slot as the holder's table keeps it.
struct ACCOUNT_CHARACTER {
  char name[15];  // 0
  uint8_t cls;    // 15
  uint8_t level;  // 16
};
static_assert(sizeof(ACCOUNT_CHARACTER) == 17);

#pragma pack(pop)

constexpr int kAccountCharacterSlots = 4;
constexpr int kAccountItemSlots = 50;
constexpr size_t kAccountRecordSize = sizeof(ACCOUNTDATA);
constexpr size_t kAccountItemsOffset = offsetof(ACCOUNTDATA, items);
constexpr size_t kAccountItemsSize = sizeof(ACCOUNTDATA::items);
// The longest account name a record field holds (16 with the NUL in the
// block entry and the name keys, 15 in the record itself).
constexpr size_t kAccountNameMax = 15;

// The class names of the slot list; any other code reads "Wrong class.".
const char* AccountClassName(uint8_t cls);

// A fixed table of equal-sized slots, each with a used flag, walked by a cursor.
class CSlotTable {
 public:
  CSlotTable() = default;
  ~CSlotTable() { Destroy(); }
  CSlotTable(const CSlotTable&) = delete;
  CSlotTable& operator=(const CSlotTable&) = delete;

  // Allocates count slots of size bytes, all zero and free. False when
  // either allocation fails or a count or size is not positive.
  bool Create(int count, int size);
  void Destroy();
  // Null outside 0..count-1.
  uint8_t* GetSlot(int index);
  const uint8_t* GetSlot(int index) const;
  // Copies one slot's worth from source; false for an invalid index.
  bool Set(int index, const void* source, bool used);
  bool Clear(int index);
  // The first free slot, -1 when none is (or the table is empty).
  int FindFree() const;
  // Set of the first free slot with the flag up; -1 when none is free.
  int AddToFree(const void* source);
  // The slot's flag is clear (an invalid index counts as empty).
  bool IsEmpty(int index) const;
  void ResetCursor() { m_cursor = 0; }
  // The slot at the cursor (null past the end); the cursor then moves on.
  uint8_t* Next();
  int GetCount() const { return m_count; }
  int GetSlotSize() const { return m_size; }
  int GetTotalSize() const { return m_count * m_size; }

 private:
  bool Valid(int index) const { return m_data && index >= 0 && index < m_count; }
  int m_count = 0;
  int m_size = 0;
  uint8_t* m_data = nullptr;
  uint32_t* m_used = nullptr;  // one cell per slot; the low byte is the flag
  int m_cursor = 0;
};

// An owned block of bytes. Alloc zeroes it, so nothing of an earlier owner of
// that heap memory can ever be stored or saved as part of a record.
class CDataBuffer {
 public:
  CDataBuffer() = default;
  ~CDataBuffer() { Free(); }
  CDataBuffer(const CDataBuffer&) = delete;
  CDataBuffer& operator=(const CDataBuffer&) = delete;

  bool Alloc(int size);
  // Copies size bytes from source; false when nothing is allocated.
  bool CopyIn(const void* source);
  void Free();
  uint8_t* GetData() { return m_data; }
  const uint8_t* GetData() const { return m_data; }
  int GetSize() const { return m_size; }

 protected:
  int m_size = 0;
  uint8_t* m_data = nullptr;
};

class CAccountData : public CDataBuffer {
 public:
  // The buffer (3,495 zero bytes) and both tables; stops at the first failure.
  bool Create();
  void Destroy();
  // An all-zero record that holds the first 15 bytes of the name (cut on a
  // CP949 character boundary).
  bool ResetWithName(std::string_view account);
  // Takes a whole record; false for a null record or no buffer.
  bool Unpack(const void* record);
  // The record buffer with the character table written into it; null without
  // a buffer. Only bytes 123..190 change.
  ACCOUNTDATA* Pack();
  // The first free character slot gets {name, class, level}; false when all
  // four are used. The name is cut to 15 bytes on a character boundary.
  bool AddCharacter(std::string_view name, uint8_t level, uint8_t cls);
  void RemoveCharacter(int index);
  void ClearCharacters();
  bool IsCharacterTableFull() const { return m_characters.FindFree() < 0; }
  // The stash inside the record buffer (50 × 64 bytes); null without a buffer.
  uint8_t* GetItems();
  CSlotTable& GetCharacterTable() { return m_characters; }
  CSlotTable& GetItemTable() { return m_items; }
  const CSlotTable& GetCharacterTable() const { return m_characters; }
  // The record buffer as it stands, unpacked; null without a buffer.
  ACCOUNTDATA* GetRecord();
  const ACCOUNTDATA* GetRecord() const;
  // A record was taken (Unpack or ResetWithName) since Create: until then the
  // buffer holds only zeros and there is nothing to store or save.
  bool IsLoaded() const { return m_loaded; }
  // The record's own account name (at most 15 bytes); "" without a record.
  std::string AccountName() const;
  // Character slot i of the table, null for an invalid index.
  const ACCOUNT_CHARACTER* GetCharacter(int index) const;

 private:
  CSlotTable m_characters;
  CSlotTable m_items;
  bool m_loaded = false;
};

// ".acc" files: exactly one record, no header, no trailer.
enum AccountFileResult { kAccountFileOk = 0, kAccountFileCannotOpen, kAccountFileWrongSize };
constexpr const char* kAccountWrongSizeText = "Wrong account size(Broken)";

// Writes the record through a temporary file renamed over `path`, so a crash
// or a full disk never leaves a half-written file. False on any failure.
bool SaveAccountFile(const std::string& path, const ACCOUNTDATA& record);
// Reads `path`; only a file of exactly 3,495 bytes is taken into `out`
// (Unpack). Any other size or an unreadable file leaves `out` as it was.
AccountFileResult LoadAccountFile(const std::string& path, CAccountData& out);

}  // namespace mendrel
