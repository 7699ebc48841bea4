// What the account page's "Blocking" and "All Block" areas decide: looking
// up, setting and releasing one account's block at the certification
// service (one 33-byte request and reply per connection), recording the
// block on the game's web site, and blocking every account of a text list.
// A block has a class of the data list's [BlockInfoList] (code, day count,
// description), a start (now, renewed every second) and an end.
//
// Certification exchanges wait on this thread for at most 10 s, as the
// client does; web requests and the all-block run go to a worker behind a
// waiting dialog, so an unreachable web site never freezes the window.
// The window copies its controls into `fields` before a command and shows
// the fields and switches after it. User-interface thread only.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/client/CertifyProtocol.h"
#include "mendrel/client/WebBlock.h"

namespace mendrel::pages {

struct BlockClass {
  int32_t code = 0;
  int32_t day = 0;
  std::string desc;  // UTF-8
  // The certification service keeps blocks of these classes as "not
  // blocked"; only the web site learns of them.
  bool WebOnly() const { return code >= 400 && code <= 499; }
  // A class whose block ends by itself.
  bool Timed() const { return day != 0; }
};

struct BlockFields {
  std::string account;  // 1000 (UTF-8)
  int blockClass = -1;  // selection of "Block Class" (1003)
  int64_t endTime = 0;  // the End Time picker (1021), seconds since 1970
};

// One account of a "Load user" list.
struct BlockListEntry {
  char name[32];  // CP949, at most 31 bytes, NUL-terminated
  int32_t code;
};

// Reads a "Load user" list: records "name<white space>code", the code of
// a record that does not scan being the one before it (0 at first) and the
// text that failed read as the next name.
std::vector<BlockListEntry> ParseBlockList(const std::string& text);

// The comment dialog's memo: at most 255 bytes of the typed text (CP949),
// never cut inside a double-byte character.
std::string CutCommentMemo(const std::string& cp949);
constexpr size_t kCommentMemoMax = 255;
constexpr const char* kNoComment = "Not comment.";

// The certification request of a set or release, by the rules of the
// service: class code 0 sends start and end as 0; a web-only class sends
// timed flag, times and code as 0. The end is clamped to what the wire holds.
BLOCK_ENTRY MakeBlockRequest(const std::string& account, const BlockClass& cls, int32_t start, int64_t end);

class CBlockAreaLogic {
 public:
  static constexpr uint32_t kCertifyTimeoutMs = 10000;

  // The class list, the times, the day and hour fields. `now` gives the
  // current time (the window's clock; tests set their own).
  void Init();
  // The page's one-second timer: the start is now again.
  void OnTimer();

  BlockFields fields;
  std::vector<BlockClass> classes;
  int32_t startTime = 0;
  bool endEnabled = false;  // the End Time picker
  int32_t dayCount = 0;     // "Day"
  int32_t hours = 0;        // "Hour"
  // "Start Time": the start's date, local time, "%Y-%m-%d".
  std::string StartText() const;
  const std::vector<BlockListEntry>& UserList() const { return m_userList; }

  // The comment dialog: true with the memo (CP949) on OK, false on Cancel.
  std::function<bool(std::string& memo)> askComment;
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

  void OnBlockClassChange();
  void OnBlockTimeChange();
  void RefreshBlockTimes();
  void OnLoadBlock();
  void OnSaveBlock();
  void OnLoadUserList();
  void OnAllBlock();

 private:
  const BlockClass* SelectedClass() const;
  // The end a class gives from the start; false with a message when its day
  // count would carry the end past what the wire can hold.
  bool ClassEnd(const BlockClass& cls, int64_t* end) const;
  void SetHours();
  std::string Memo();

  std::vector<BlockListEntry> m_userList;
};

// One certification exchange on its own connection, closed on every path.
enum CertifyOutcome : int {
  kCertifyReplied = 0,
  kCertifyNoEntry,  // no "!GameCertify" in the data list
  kCertifyNoConnect,
  kCertifyNoReply,  // the request failed or timed out, or nothing came
};
int CertifyExchange(const BLOCK_ENTRY& request, BLOCK_ENTRY* reply);

// The web block request on a worker behind a "Waiting" dialog, which the
// operator may cancel (then kWebBlockStopped). A WebBlockResult.
int SendWebBlockWaiting(const WEB_BLOCK_SETTINGS& web, int block, const std::string& account, std::time_t start,
                        std::time_t end, int nmenu, const std::string& admin, const std::string& memo);

}  // namespace mendrel::pages
