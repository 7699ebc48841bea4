// "Item Buffer": the one modeless window of the process that holds loose
// items (logic: pages::CItemBuffer), with its place chooser. The frame makes
// it hidden at start-up as its child (FrameCommand::CreateItemBuffer); the
// window's destruction with the frame destroys the process's buffer. Also
// the small helpers the item windows share: buttons and fields with
// accessible names, and "\r\n" texts shown in a plain text edit.
// User-interface thread only.
#pragma once
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "PageControls.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ItemSerial.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mendrel::window {

namespace itemui {
// The item dialogs' buttons: Enter never presses one.
inline QPushButton* Button(const QString& caption, QWidget* parent) {
  return pagectl::NoDefaultButton(caption, parent);
}
using pagectl::Plain;
// A read-only multi-line edit named for screen readers.
QPlainTextEdit* ReadOnlyText(const QString& name, QWidget* parent);
// Shows a "\r\n" text.
void SetText(QPlainTextEdit* edit, const std::string& text);
}  // namespace itemui

class CQtWizardDialogs;

// The place chooser: "Please select a place." and the open areas.
class CDlgSelectPlace : public QDialog {
 public:
  CDlgSelectPlace(QWidget* parent, pages::CItemBuffer& buffer, const std::vector<std::string>& names, int preselect);
  QComboBox* Places() const { return m_pPlaces; }
  void accept() override;

 private:
  pages::CItemBuffer& m_Buffer;
  QComboBox* m_pPlaces;
};

class CDlgItemBuffer : public QDialog, public pages::IItemBufferView {
 public:
  CDlgItemBuffer(QWidget* parent, pages::CItemBuffer& buffer);
  ~CDlgItemBuffer() override;

  pages::CItemBuffer& Buffer() { return m_Buffer; }
  // The selected lines, top to bottom.
  std::vector<int> SelectedLines() const;

  // IItemBufferView
  void ListChanged() override;
  int ChoosePlace(const std::vector<std::string>& names, int preselect) override;
  void ShowBuffer() override;

  QListWidget* m_pList;
  QPlainTextEdit* m_pInfo;
  QPushButton *m_pMove, *m_pCopy, *m_pDelete, *m_pCreate, *m_pEdit, *m_pLoad, *m_pSave, *m_pItemFind, *m_pOk,
      *m_pCancel;
  QCheckBox* m_pNoSerial;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void reject() override { hide(); }
  void accept() override { hide(); }

 private:
  void OnSelection();

  pages::CItemBuffer& m_Buffer;
  std::unique_ptr<CQtWizardDialogs> m_pWizardDialogs;
};

// The process's buffer window, or null (made by the frame's start-up hook).
CDlgItemBuffer* ItemBufferWindow();
// Makes the process's buffer over the tool's state and its window under
// `frame`, hidden. Called by the frame's start-up hook; tests call it with a
// plain parent. Returns the window.
CDlgItemBuffer* CreateItemBufferWindow(QWidget* frame);

}  // namespace mendrel::window
