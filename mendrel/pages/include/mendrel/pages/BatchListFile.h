// "LoadList" of the batch dialogs: the operator picks a list file (named
// after the working character by default), it is read in the dialog's format
// and what was read is reported in a message box. An unreadable file says
// "Error! line: 0". User-interface thread only.
#pragma once
#include <vector>

#include "mendrel/pages/BatchList.h"

namespace mendrel::pages {

class CToolState;

// The list's entries; none when the operator cancels or the file is unreadable.
std::vector<BatchListItem> LoadBatchListFile(CToolState& state, BatchListFormat format);

}  // namespace mendrel::pages
