/*
 * Lets the operator choose a list file, reads and parses it, shows the outcome and returns the
 * items. A cancelled dialog gives an empty list without a message, and a failed read gives one
 * after an error box.
 */
#include "mendrel/pages/BatchListFile.h"

#include <string>

#include "mendrel/pages/CharacterPage.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/RecordText.h"
#include "platform/File.h"

namespace mendrel::pages {

std::vector<BatchListItem> LoadBatchListFile(CToolState& state, BatchListFormat format) {
  FileDialogSpec spec;
  spec.filter = "Collection List (*.txt)|*.txt||";
  spec.defaultExt = "txt";
  spec.defaultName = records::FieldText(WorkingRecord(state).name);
  std::string path = state.Prompt().ChooseFile(spec);
  if (path.empty()) return {};
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    state.Prompt().MessageBox("Error! line: 0", "", BUTTONS_OK);
    return {};
  }
  // A parse error does not discard the items read before it; they are returned after the report.
  BatchListRead read = ReadBatchList(bytes, format);
  state.Prompt().MessageBox(BatchListReport(read), "", BUTTONS_OK);
  return std::move(read.items);
}

}  // namespace mendrel::pages
