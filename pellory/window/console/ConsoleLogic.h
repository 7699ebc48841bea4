// What the console dialogs of the operators' server decide, apart from the
// widgets that show it: the operator editor's checks, the rows of the lists,
// the transfer jobs made from chosen files, the reboot, abort and transfer
// commands with their questions, and the recent destination folders.
// Plain C++ on the user-interface thread; every server call takes the server
// lock itself, and no lock is held while a question is open.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pellory/Protocol.h"
#include "pellory/ServerSelect.h"

namespace pellory::console {

// The answers and button sets of a message box, with the Windows numbers.
enum MessageButtons : int { BUTTONS_OK = 0, BUTTONS_OK_CANCEL = 1, BUTTONS_YES_NO_CANCEL = 3 };
enum MessageAnswer : int { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };

// How the logic asks the person at the console. Texts are UTF-8.
class IConsolePrompt {
 public:
  virtual ~IConsolePrompt() = default;
  virtual int MessageBox(const std::string& text, const std::string& caption, int buttons) = 0;
};

// ---- operator editor

struct EditorFields {
  std::string account, password, confirm, name, descriptor;  // UTF-8 as typed
  int level = 0;                                             // 1..4, 0 none chosen
};

enum EditorCheck : int { EDITOR_OK, EDITOR_ACCOUNT_EMPTY, EDITOR_PASSWORD_EMPTY, EDITOR_PASSWORD_MISMATCH };

// The editor's OK. With `emptyKeepsPassword` (editing an operator whose
// password is stored only as a hash) both password fields may stay empty.
EditorCheck CheckEditor(const EditorFields& f, bool passwordEditable, bool emptyKeepsPassword);
// The message box of a refused check: text and caption ("" for none).
void EditorMessage(EditorCheck c, std::string& text, std::string& caption);
// A zeroed record with the editor's fields (CP949, cut to their fields on a
// character boundary), the level and both times set to `now`.
OPERATORINFO MakeOperatorInfo(const EditorFields& f, uint32_t now);

// ---- option dialog

struct OperatorRow {
  std::string account, name, level, applyTime, lastTime;  // UTF-8
};
// Times as local "%y-%m-%d %H:%M"; levels by name, "None" for any other value.
OperatorRow MakeOperatorRow(const OPERATORINFO& rec);

// ---- transfer jobs

// A job's paths hold at most this many characters.
constexpr size_t kMaxJobPath = 516;
// The last component of a local path (after '/' or '\').
std::string FileNameOfLocalPath(const std::string& path);
// A zeroed job with the local source and the destination "<folder>\<name>"
// (folder in CP949, the name converted from the local UTF-8 name). False when
// either path would not fit its field.
bool MakeTransferJob(const std::string& localSource, const std::string& folderCp949, TRANSFER_JOB& job);

// The system dialog's commands. `selected` holds the address word of each
// selected row in order (0 for a row whose server is not connected); empty
// when no row is selected.
void RunReboot(CServerSelect& server, const std::vector<uint32_t>& selected, IConsolePrompt& prompt);
void RunAbort(CServerSelect& server, const std::vector<uint32_t>& selected, IConsolePrompt& prompt);
// Makes the jobs of the file list for every selected connected server and
// hands them to the engine; the repeat flag goes first. The number pushed.
int QueueTransferJobs(CServerSelect& server, const std::vector<uint32_t>& selected,
                      const std::vector<TRANSFER_JOB>& files, int execute, int overwrite, int repeat,
                      IConsolePrompt& prompt);

// ---- destination folders ("Recent.dat", the last ten, no duplicates)

// The remembered folders, oldest first (CP949 bytes).
std::vector<std::string> LoadRecentFolders(const std::string& recentFile);
// Remembers `folderCp949` and saves the file; false when the folder is empty
// (the dialog then says "Too short path name.").
bool RememberFolder(const std::string& recentFile, const std::string& folderCp949);

// ---- transfer progress

std::string ProgressText(uint32_t sent, uint32_t size);  // "%d / %d"

}  // namespace pellory::console
