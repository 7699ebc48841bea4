/*
 * Turns what the console dialogs collect into records, transfer jobs and server commands, and
 * stored records back into display text. No state is kept here between calls: what lasts is in the
 * server object or the recent-folder file. Typed text is UTF-8 and becomes CP949 before it enters
 * a fixed-size record. A transfer job is built in two stages: MakeTransferJob fills the paths,
 * then QueueTransferJobs adds checksum, size, target and flags for each server.
 */
#include "ConsoleLogic.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/RecentList.h"
#include "pellory/Crc32.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace pellory::console {

using platform::Utf8ToCp949;

// The first failed test decides the result, so an empty account is reported before any password
// trouble. The level is not tested here.
EditorCheck CheckEditor(const EditorFields& f, bool passwordEditable, bool emptyKeepsPassword) {
  if (f.account.empty()) return EDITOR_ACCOUNT_EMPTY;
  if (passwordEditable) {
    // This must come before the next test, which would refuse the blank pair. One blank field out
    // of two still falls through and is refused.
    if (emptyKeepsPassword && f.password.empty() && f.confirm.empty()) return EDITOR_OK;
    if (f.password.empty() || f.confirm.empty()) return EDITOR_PASSWORD_EMPTY;
    if (f.password != f.confirm) return EDITOR_PASSWORD_MISMATCH;
  }
  return EDITOR_OK;
}

void EditorMessage(EditorCheck c, std::string& text, std::string& caption) {
  switch (c) {
    case EDITOR_ACCOUNT_EMPTY: text = "Account name is empty", caption = "Error"; break;
    case EDITOR_PASSWORD_EMPTY: text = "Password is empty", caption = "Error"; break;
    case EDITOR_PASSWORD_MISMATCH: text = "Password is not compared.", caption = ""; break;
    default: text.clear(), caption.clear(); break;
  }
}

OPERATORINFO MakeOperatorInfo(const EditorFields& f, uint32_t now) {
  OPERATORINFO info;
  // Clears the fields not set below as well as the bytes behind each copied text.
  std::memset(&info, 0, sizeof info);
  // Fields keep their terminator: 15 bytes of text at most, 127 for the descriptor.
  platform::CopyCp949(info.account, sizeof info.account, Utf8ToCp949(f.account));
  platform::CopyCp949(info.name, sizeof info.name, Utf8ToCp949(f.name));
  platform::CopyCp949(info.descriptor, sizeof info.descriptor, Utf8ToCp949(f.descriptor));
  info.level = f.level;
  info.ApplyTime = now;
  info.LastTime = now;
  return info;
}

static std::string LocalTimeText(uint32_t t) {
  return platform::FormatLocalTime(static_cast<std::time_t>(t), "%y-%m-%d %H:%M");
}

OperatorRow MakeOperatorRow(const OPERATORINFO& rec) {
  OperatorRow r;
  r.account = platform::Cp949ToUtf8(platform::FieldText(rec.account, sizeof rec.account));
  r.name = platform::Cp949ToUtf8(platform::FieldText(rec.name, sizeof rec.name));
  r.level = LevelName(rec.level);
  r.applyTime = LocalTimeText(rec.ApplyTime);
  r.lastTime = LocalTimeText(rec.LastTime);
  return r;
}

std::string FileNameOfLocalPath(const std::string& path) {
  // Both separators count, so "C:\maps/a.txt" gives "a.txt". A path ending in a separator gives an
  // empty name.
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool MakeTransferJob(const std::string& localSource, const std::string& folderCp949, TRANSFER_JOB& job) {
  std::memset(&job, 0, sizeof job);
  std::string dest = folderCp949 + "\\" + Utf8ToCp949(FileNameOfLocalPath(localSource));
  // Lengths are in bytes, and the destination is measured after conversion to CP949. The test has
  // to precede the copies, which do no bounds check; on false the job stays zeroed.
  if (localSource.size() > kMaxJobPath || dest.size() > kMaxJobPath) return false;
  // No terminator is copied; the zeros from the memset above end the text.
  std::memcpy(job.source, localSource.data(), localSource.size());
  std::memcpy(job.destination, dest.data(), dest.size());
  return true;
}

void RunReboot(CServerSelect& server, const std::vector<uint32_t>& selected, IConsolePrompt& prompt) {
  if (selected.empty()) {
    prompt.MessageBox("Please select sel.", "Error", BUTTONS_OK);
    return;
  }
  for (uint32_t word : selected) {
    // A disconnected row is reported and the loop goes on to the remaining rows.
    if (word == 0) {
      prompt.MessageBox("현재 온라인 상태가 아닙니다.", "에러", BUTTONS_OK);
      continue;
    }
    std::string address = server.FindGameServer(word);
    if (address.empty()) continue;
    int answer = prompt.MessageBox(address + " 서버를 정말로 리부트 하겠습니까?", "확인", BUTTONS_YES_NO_CANCEL);
    // Cancel ends the whole run, while No skips just this server. Reboots already requested for
    // earlier rows are not taken back.
    if (answer == ANSWER_CANCEL) return;
    if (answer != ANSWER_YES) continue;
    // The peer may have gone while the question was open: the server looks it
    // up again by its address word.
    server.Reboot(word);
  }
}

void RunAbort(CServerSelect& server, const std::vector<uint32_t>& selected, IConsolePrompt& prompt) {
  if (selected.empty()) {
    prompt.MessageBox("Please select sel.", "Error", BUTTONS_OK);
    return;
  }
  // Unlike a reboot, an abort asks no question, and disconnected rows are passed over silently.
  for (uint32_t word : selected)
    if (word != 0) server.Abort(word);
}

int QueueTransferJobs(CServerSelect& server, const std::vector<uint32_t>& selected,
                      const std::vector<TRANSFER_JOB>& files, int execute, int overwrite, int repeat,
                      IConsolePrompt& prompt) {
  // Set before the first push, and set even if no job follows.
  server.SetTransferRepeat(repeat ? 1 : 0);
  CCrc32 crc;
  crc.BuildTable();
  int pushed = 0;
  for (uint32_t word : selected) {
    if (word == 0) continue;
    for (const TRANSFER_JOB& entry : files) {
      // Works on a copy, so the caller's list keeps its entries unchanged and can serve the next
      // server.
      TRANSFER_JOB job = entry;
      uint32_t size = 0;
      // The file is read again for each server: two servers and three files mean six reads and at
      // most six jobs.
      job.crc = crc.ComputeFile(std::string(platform::FieldText(job.source, sizeof job.source)), size);
      // A zero checksum is taken as a missing or empty file. That file is skipped, and the message
      // returns for each further server.
      if (job.crc == 0) {
        prompt.MessageBox("Source File not found or Empty File.", "", BUTTONS_OK);
        continue;
      }
      job.size = size;
      job.target = word;
      // Bit 1 is execute and bit 0 is overwrite, so both together give 3 and execute alone gives
      // 2.
      job.flags = (execute ? 2u : 0u) | (overwrite ? 1u : 0u);
      if (!server.PushTransferJob(job)) {
        prompt.MessageBox("File List is Overflow!", "Error", BUTTONS_OK);
        continue;
      }
      ++pushed;
    }
  }
  return pushed;
}

std::vector<std::string> LoadRecentFolders(const std::string& recentFile) {
  CRecentList recent;
  std::vector<std::string> out;
  recent.Initialize(10, recentFile.c_str(), 0);
  recent.LoadFile();
  // GetNextItem moves the position on and ends the loop with null. Each text is copied into the
  // result before Destroy.
  LISTPOS pos = recent.GetFirstItem();
  while (const char* data = static_cast<const char*>(recent.GetNextItem(pos))) out.emplace_back(data);
  recent.Destroy();
  return out;
}

bool RememberFolder(const std::string& recentFile, const std::string& folderCp949) {
  if (folderCp949.empty()) return false;
  CRecentList recent;
  recent.Initialize(10, recentFile.c_str(), 0);
  // The stored list is loaded first; otherwise saving would replace the older folders with just
  // the new one.
  recent.LoadFile();
  recent.InsertString(folderCp949.c_str());
  recent.SaveFile();
  recent.Destroy();
  return true;
}

std::string ProgressText(uint32_t sent, uint32_t size) {
  char buf[32];
  // Two ints take at most 11 characters each, so with " / " and the terminator 26 of the 32 bytes
  // are used.
  std::snprintf(buf, sizeof buf, "%d / %d", static_cast<int>(sent), static_cast<int>(size));
  return buf;
}

}  // namespace pellory::console
