// The "Collection" dialog (CDlgCollection) of the File menu: a list of
// characters stored as record files below a destination folder, over
// pages::CCollection. A run takes one list entry per turn of the event
// loop, so the window stays live and the progress bar moves as each entry
// is done; "취소" during a run stops it after the entry at hand, and closes
// the dialog otherwise. User-interface thread only.
#pragma once
#include <QCheckBox>
#include <QLineEdit>

#include "BatchRunDlg.h"
#include "mendrel/pages/Collection.h"

namespace mendrel::window {

class CDlgCollection : public CBatchRunDlg<pages::CCollection> {
 public:
  explicit CDlgCollection(QWidget* parent = nullptr);

  void StartRun() override;

  QLineEdit* destination;
  QCheckBox* insertNumber;
  QCheckBox* noSelect;
  QCheckBox* autoGuild;
};

}  // namespace mendrel::window
