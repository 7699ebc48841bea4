// The operators' server's main window: a fixed-size frame with the operator
// list and the log view, the File and Help menus, and the two modeless
// windows (game servers, transfer progress). Creating it starts the server;
// destroying it stops the server. The poll thread reaches it only through
// posted events that carry their own copies.
#pragma once
#include <QMainWindow>
#include <memory>

#include "pellory/ServerSelect.h"

namespace pellory::window {

class CPelloryView;

// The document of the single-document frame: it holds no data, and there is
// nothing to read or write for it.
class CPelloryDoc {};
class CSystemDlg;
class CTransferDlg;

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(const ServerSettings& settings = {});
  ~CMainFrame() override;

  void OnViewOperator();
  void OnViewSystem();
  void OnAbout();

  CServerSelect& Server() { return *m_pServer; }
  CPelloryView* View() { return m_pView; }
  CSystemDlg* SystemDlg() { return m_pSystemDlg; }
  CTransferDlg* TransferDlg() { return m_pTransferDlg; }
  // 1 when the server listens.
  int Started() const { return m_nStarted; }

 protected:
  void customEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  class Sink;
  void Shutdown();

  CPelloryDoc m_Document;
  std::unique_ptr<CServerSelect> m_pServer;
  std::unique_ptr<Sink> m_pSink;
  CPelloryView* m_pView = nullptr;
  CSystemDlg* m_pSystemDlg = nullptr;
  CTransferDlg* m_pTransferDlg = nullptr;
  int m_nStarted = 0;
  bool m_bShutDown = false;
};

}  // namespace pellory::window
