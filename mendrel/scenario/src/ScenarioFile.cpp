/*
 * Converts between a scenario file's bytes and its rows plus a header block. The layout is one
 * SCENARIO_FILE_HEADER followed by raw SCENARIO_ROW structs up to the end, so changing either
 * struct changes the file format. Reading and writing go through the parse and build functions,
 * which touch no disk themselves.
 */
#include "mendrel/scenario/ScenarioFile.h"

#include <cstring>

#include "platform/File.h"

namespace mendrel {

bool ParseScenarioFile(std::string_view file, std::vector<SCENARIO_ROW>& rows, ScenarioHeaderBlock& block) {
  if (file.size() < sizeof(SCENARIO_FILE_HEADER)) return false;
  SCENARIO_FILE_HEADER header;
  std::memcpy(&header, file.data(), sizeof(header));
  if (header.magic[0] != 'S' || header.magic[1] != 'C') return false;
  std::memcpy(block.bytes, header.block, sizeof(header.block));
  // The stored block needs no terminator of its own; this zero goes in the byte after it.
  block.bytes[sizeof(header.block)] = 0;
  rows.clear();
  // Bytes left over after the last whole row are ignored, and a bare header gives true with no
  // rows.
  for (size_t off = sizeof(header); off + sizeof(SCENARIO_ROW) <= file.size(); off += sizeof(SCENARIO_ROW)) {
    SCENARIO_ROW row;
    std::memcpy(&row, file.data() + off, sizeof(row));
    rows.push_back(row);
  }
  return true;
}

bool ReadScenarioFile(const std::string& path, std::vector<SCENARIO_ROW>& rows, ScenarioHeaderBlock& block) {
  std::string file;
  if (!platform::ReadWholeFile(path, file)) return false;
  return ParseScenarioFile(file, rows, block);
}

std::string BuildScenarioFile(const std::vector<SCENARIO_ROW>& rows, const ScenarioHeaderBlock& block) {
  SCENARIO_FILE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  header.magic[0] = 'S';
  header.magic[1] = 'C';
  std::memcpy(header.block, block.bytes, sizeof(header.block));
  std::string file(reinterpret_cast<const char*>(&header), sizeof(header));
  if (!rows.empty()) file.append(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(SCENARIO_ROW));
  return file;
}

bool WriteScenarioFile(const std::string& path, const std::vector<SCENARIO_ROW>& rows,
                       const ScenarioHeaderBlock& block) {
  // An empty list never replaces an existing file.
  if (rows.empty()) return false;
  return platform::ReplaceFile(path, BuildScenarioFile(rows, block));
}

}  // namespace mendrel
