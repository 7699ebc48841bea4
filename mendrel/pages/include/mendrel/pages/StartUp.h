// The tool's start-up and shut-down of its process-wide state, and the
// frame's commands on the game tables: "DB Reload" and the exp table
// converter ("Convert"). Every message box goes through the state's prompt,
// and start-up goes on after each failure with what could be loaded.
// User-interface thread only.
#pragma once
#include <string>

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

// The application's title: the caption of its own message boxes.
constexpr const char kAppTitle[] = "Mendrel";
// The main frame's title.
constexpr const char kFrameTitle[] = "Vardune Mendrel Ver 1.6a Quasten";

// The files, as the tool names them (relative to the working directory).
constexpr const char kOptionFile[] = "Option.ini";
constexpr const char kBaseItemFile[] = ".\\baseitem.dat";
constexpr const char kOptionTableFile[] = ".\\Optionv1.opt";
constexpr const char kSkillFile[] = ".\\skill.dat";
constexpr const char kSpecialFile[] = ".\\Special.dat";
constexpr const char kExpFile[] = ".\\Exp.tbl";
constexpr const char kGrowthFile[] = "Growth.dat";
constexpr const char kColorStringsFile[] = "colorstrings.tbl";

// Reads "Option.ini" into the data list, readies the clients, clears the
// working records, loads the game tables and the growth table; a message box
// for each file that fails. 1 (sockets need no start-up here).
int InitApplicationData(CToolState& state);
// Closes the three clients (the operators' one is the logout) and frees the
// data list.
void CleanupApplicationData(CToolState& state);
// The colour strings; a failure is not reported. 1 when loaded.
int LoadColorStrings(CToolState& state);
// "DB Reload": the five tables again (not the growth table), with "Table
// Load OK." or the error in a box captioned with the application's title.
int ReloadTables(CToolState& state);

// The exp table converter on a text: one 16-byte EXPINFO record per line
// "level<TAB>exp<TAB>value" (a field a line lacks keeps the line before's
// value). 1 with the records, 0 at a line that yields no field.
int ConvertExpText(const std::string& text, std::string* records);
// "Convert": asks for the text file, converts it whole, and only then
// replaces ".\Exp.tbl"; "Pasing Error." leaves the old table as it was, and
// so does a file that opens but reads short ("Exp Table converting error.").
// 1 when the table was written.
int ConvertExpTable(CToolState& state, const std::string& outputPath = kExpFile);

}  // namespace mendrel::pages
