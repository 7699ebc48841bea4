/*
 * Asks for a destination folder, offering the remembered ones in an editable list. The constructor
 * fills the list from the recent-folder file, and accept() writes the confirmed folder back before
 * it closes the dialog. Folder() stays empty until that has succeeded.
 */
#include "DestinationDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ConsoleLogic.h"
#include "Prompt.h"
#include "platform/Text.h"

namespace pellory::window {

CDestinationDlg::CDestinationDlg(QWidget* parent, std::string recentFile)
    : QDialog(parent), m_strRecentFile(std::move(recentFile)) {
  setWindowTitle("Destination");
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel("Destination Folder", this));
  v->addWidget(new QLabel("Please type the designated folder name for the selected files to be transferred", this));
  m_pFolder = new QComboBox(this);
  m_pFolder->setEditable(true);
  m_pFolder->setMinimumWidth(360);
  for (const std::string& f : console::LoadRecentFolders(m_strRecentFile))
    m_pFolder->addItem(QString::fromStdString(platform::Cp949ToUtf8(f)));
  // Qt selects the first item added to an empty combo box, so the selection and text are cleared
  // to make the user choose or type a folder.
  m_pFolder->setCurrentIndex(-1);
  m_pFolder->setEditText(QString());
  v->addWidget(m_pFolder);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  v->addWidget(buttons);
  // accept() is virtual, so this connection reaches the override below.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CDestinationDlg::accept() {
  std::string folder = platform::Utf8ToCp949(m_pFolder->currentText().toStdString());
  // An empty folder is refused and the dialog stays open.
  if (!console::RememberFolder(m_strRecentFile, folder)) {
    Prompt().MessageBox("Too short path name.", "Error", console::BUTTONS_OK);
    return;
  }
  m_strFolder = folder;
  QDialog::accept();
}

}  // namespace pellory::window
