// The real prompt of the tool: message boxes with the system's captions and
// buttons, status texts in the main frame's status bar (always the frame's,
// whatever window is active), file and folder dialogs, and the modal waits
// ("Waiting", "Processing") as a small dialog whose timer ticks the work.
// User-interface thread only.
#pragma once
#include <QDialog>
#include <QTimer>

#include "mendrel/pages/ToolPrompt.h"

class QLabel;
class QPushButton;

namespace mendrel::window {

class CMainFrame;

// The modal wait's dialog: one line of text and a Cancel button; the timer
// ticks the work every spec.intervalMs until it ends the dialog.
class CDlgModalWait : public QDialog {
 public:
  CDlgModalWait(QWidget* parent, const pages::ModalSpec& spec, pages::IModalWork* work);
  // Runs it modally; MODAL_OK or MODAL_CANCEL.
  int Run();
  QPushButton* CancelButton() const { return m_pCancel; }
  QLabel* Text() const { return m_pText; }

 protected:
  void reject() override;

 private:
  void OnTick();

  pages::IModalWork* m_pWork;
  QTimer m_Timer;
  QLabel* m_pText;
  QPushButton* m_pCancel;
  int m_nResult = pages::MODAL_RUNNING;
};

class CQtPrompt : public pages::IToolPrompt {
 public:
  // The frame that shows the status texts; null: they are dropped.
  void SetFrame(CMainFrame* frame) { m_pFrame = frame; }

  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
  void StatusText(const std::string& text) override;
  std::string ChooseFile(const pages::FileDialogSpec& spec) override;
  std::string ChooseFolder(const std::string& title, const std::string& start) override;
  int RunModal(const pages::ModalSpec& spec, pages::IModalWork& work) override;

  // "Name (*.a)|*.a|Other (*.b)|*.b||" as Qt's filter list "Name (*.a);;Other (*.b)".
  static QString QtFilter(const std::string& windowsFilter);
  // The window that owns a box or dialog opened now.
  QWidget* Owner() const;

 private:
  CMainFrame* m_pFrame = nullptr;
};

}  // namespace mendrel::window
