// "Destination": the folder on the game servers that the chosen files go
// to, with the last ten folders of "Recent.dat" to pick from. Modal.
#pragma once
#include <QDialog>
#include <string>

class QComboBox;

namespace pellory::window {

class CDestinationDlg : public QDialog {
 public:
  explicit CDestinationDlg(QWidget* parent, std::string recentFile = "Recent.dat");
  // The chosen folder, CP949 bytes (backslash text for the game servers).
  const std::string& Folder() const { return m_strFolder; }

  QComboBox* m_pFolder;

 public:
  void accept() override;

 private:
  std::string m_strRecentFile;
  std::string m_strFolder;
};

}  // namespace pellory::window
