// The "Macro" dialog (CDlgMacro) of the File menu: the gold of each listed
// character raised by 1,000,000 and stored back, over pages::CMacro. A run
// takes one list entry per turn of the event loop, as the collection's does;
// "취소" during a run stops it after the entry at hand. The status line says
// what became of the last entry. User-interface thread only.
#pragma once
#include "BatchRunDlg.h"
#include "mendrel/pages/Macro.h"

namespace mendrel::window {

class CDlgMacro : public CBatchRunDlg<pages::CMacro> {
 public:
  explicit CDlgMacro(QWidget* parent = nullptr);

  void StartRun() override;
};

}  // namespace mendrel::window
