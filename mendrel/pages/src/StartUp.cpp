#include "mendrel/pages/StartUp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Table.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace mendrel::pages {

namespace {

std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 2047 characters is cut.
std::string Format(const char* pattern, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, pattern);
  std::vsnprintf(buf, sizeof buf, pattern, ap);
  va_end(ap);
  return buf;
}

enum ReadOutcome { kReadWhole, kNotOpened, kReadShort };

// The whole file, told apart from a file that opens and then gives fewer
// bytes than its length (or a read error).
ReadOutcome ReadExpText(const std::string& path, std::string* text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kNotOpened;
  platform::FileStatus status;
  bool known = platform::GetFileStatus(f, status);
  text->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || !known || text->size() < status.size) return kReadShort;
  return kReadWhole;
}

int LoadTables(CToolState& state) {
  return state.Tables().OpenTable(kBaseItemFile, kOptionTableFile, kSkillFile, kSpecialFile, kExpFile);
}

}  // namespace

int InitApplicationData(CToolState& state) {
  IToolPrompt& prompt = state.Prompt();
  CDataList& list = state.DataList();
  if (!list.OpenDataFile(kOptionFile, 0)) {
    prompt.MessageBox(
        Format("Pasing Error Option.ini : %s, %s, %s, %d, %d", platform::Cp949ToUtf8(list.GetLastText1()).c_str(),
               platform::Cp949ToUtf8(list.GetLastText2()).c_str(), "", list.GetLastNumber1(), list.GetLastNumber2()),
        kAppTitle, BUTTONS_OK);
  }
  // Old connections are closed and the working records cleared before the tables are loaded.
  state.GameServerClient().Close();
  state.OperatorClient().Close();
  state.GameCertifyClient().Init();
  state.ClearWorkingRecords();
  if (!LoadTables(state)) {
    prompt.MessageBox(Format("Table Loading error (%s, %s, %s, %s, %s)", kBaseItemFile, kOptionTableFile, kSkillFile,
                             kSpecialFile, kExpFile),
                      kAppTitle, BUTTONS_OK);
  }
  if (!state.Tables().LoadGrowthTable(kGrowthFile))
    prompt.MessageBox("Table Loading Error : Growth.Dat", kAppTitle, BUTTONS_OK);
  return 1;
}

void CleanupApplicationData(CToolState& state) {
  state.GameServerClient().Close();
  state.OperatorClient().Close();
  state.GameCertifyClient().Close();
  state.DataList().Destroy();
}

int LoadColorStrings(CToolState& state) { return state.ColorStrings().LoadStringTable(kColorStringsFile); }

// Loads the same five tables as start-up, but not the growth table, and returns the result to the
// caller.
int ReloadTables(CToolState& state) {
  int ok = LoadTables(state);
  state.Prompt().MessageBox(
      ok ? "Table Load OK." : "Table Load error (Baseitem.dat, Optionv1.opt, SInfo.tbl, Special.dat, Exp.tbl)",
      kAppTitle, BUTTONS_OK);
  return ok;
}

// Turns each line into one EXPINFO in raw bytes, so the struct's layout is the file format. On a 0
// return, records may hold the lines read before the bad one.
int ConvertExpText(const std::string& text, std::string* records) {
  records->clear();
  // Declared outside the loop, so a field that cannot be read keeps the value of the line before:
  // after "1 0 5", the line "2 100 x" gives 2, 100 and 5.
  int32_t level = 0, value = 0;
  // The exp is a token without blanks; bounded, a longer one is cut and the
  // line reads as far as it can.
  char exp[64] = "0";
  size_t pos = 0;
  while (pos < text.size()) {
    const char* line = text.c_str() + pos;
    int got = std::sscanf(line, "%d\t%63s\t%d", &level, exp, &value);
    // Nothing but blanks is left, which is a normal end; a line not starting with a number gives 0
    // and fails.
    if (got == EOF) break;
    if (got == 0) return 0;
    EXPINFO rec{};
    rec.level = level;
    rec.experience = std::atof(exp);
    rec.value = value;
    records->append(reinterpret_cast<const char*>(&rec), sizeof rec);
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return 1;
}

int ConvertExpTable(CToolState& state, const std::string& outputPath) {
  IToolPrompt& prompt = state.Prompt();
  FileDialogSpec spec;
  spec.defaultExt = "Exp";
  spec.filter = "Exp Table (*.txt)|*.txt||";
  std::string path = prompt.ChooseFile(spec);
  if (path.empty()) return 0;
  std::string text;
  switch (ReadExpText(path, &text)) {
    case kNotOpened: return 0;
    case kReadShort: prompt.MessageBox("Exp Table converting error.", kAppTitle, BUTTONS_OK); return 0;
    case kReadWhole: break;
  }
  // sscanf reads up to a NUL: a text with one in it ends there.
  text = std::string(text.c_str());
  std::string records;
  if (!ConvertExpText(text, &records)) {
    prompt.MessageBox("Pasing Error.", "Error", BUTTONS_OK);
    return 0;
  }
  if (!platform::ReplaceFile(platform::ToLocalPath(outputPath), records)) return 0;
  prompt.MessageBox("Convert OK.", "OK", BUTTONS_OK);
  return 1;
}

}  // namespace mendrel::pages
