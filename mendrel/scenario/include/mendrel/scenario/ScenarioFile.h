// The ".sct" scenario file: a 322-byte header that keeps a 255-byte block it
// does not interpret, then SCENARIO_ROW records to the end of the file.
// Stateless functions on POSIX paths (callers map Windows paths first).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mendrel/scenario/ScenarioRow.h"

namespace mendrel {

#pragma pack(push, 1)
struct SCENARIO_FILE_HEADER {
  char magic[2];         // 0   "SC"
  uint8_t zero[4];       // 2
  char block[255];       // 6   kept from the last loaded file, written back
  uint8_t zero2;         // 261
  uint8_t reserved[60];  // 262 zero
};
#pragma pack(pop)
static_assert(sizeof(SCENARIO_FILE_HEADER) == 322, "SCENARIO_FILE_HEADER is 322 bytes");

// The header block as the page keeps it: 255 stored bytes and a zero.
struct ScenarioHeaderBlock {
  char bytes[256] = {};
};

// Parses a whole file: false (rows and block untouched) unless it holds the
// full header with "SC"; a trailing partial row is ignored.
bool ParseScenarioFile(std::string_view file, std::vector<SCENARIO_ROW>& rows, ScenarioHeaderBlock& block);
bool ReadScenarioFile(const std::string& path, std::vector<SCENARIO_ROW>& rows, ScenarioHeaderBlock& block);

// The file's bytes for the rows and the kept block.
std::string BuildScenarioFile(const std::vector<SCENARIO_ROW>& rows, const ScenarioHeaderBlock& block);
// Writes the file in one atomic replacement. With no rows nothing is written
// (false). False when the file cannot be written; an existing file is then
// left as it was.
bool WriteScenarioFile(const std::string& path, const std::vector<SCENARIO_ROW>& rows,
                       const ScenarioHeaderBlock& block);

}  // namespace mendrel
