// The real servers the tool's tests talk to, on 127.0.0.1 and free ports:
// the operators' server (its core in this process, files in the working
// directory) and the certification service (the real program as a child,
// accounts in SQLite), with a private working directory per test and a
// bounded wait on a condition. Used by the tests of the clients, the page
// logic and the windows.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pellory {
class CServerSelect;
}
namespace testsupport {
class GatrionRoot;
class GatrionProcess;
class TempWorkDir;
}  // namespace testsupport

namespace mendrel::testing {

// Polls pred with `step` between tries (a 2 ms sleep when none) until it
// holds; false after ms. The bound is generous and never what a test asserts.
bool WaitUntil(const std::function<bool()>& pred, uint32_t ms = 10000, const std::function<void()>& step = {});

// A fresh temporary working directory for the life of the object
// (testsupport's TempWorkDir, with the sockets' process set-up).
class CTestWorkDir {
 public:
  CTestWorkDir();
  ~CTestWorkDir();
  const std::string& Path() const;
  std::string File(const std::string& name) const { return Path() + "/" + name; }

 private:
  std::unique_ptr<testsupport::TempWorkDir> m_dir;
};

// The operators' server's core in this process, its table in the working
// directory (make a CTestWorkDir first).
class COperatorsServer {
 public:
  COperatorsServer();
  ~COperatorsServer();
  // Listens on a free port; the port, 0 on failure.
  uint16_t Start();
  void Stop();
  uint16_t Port() const { return m_port; }
  // An operator with that password (stored as the server stores it) and level;
  // name and descriptor are UTF-8, stored as CP949.
  bool AddOperator(const std::string& account, const std::string& password, int level, const std::string& name = "",
                   const std::string& descriptor = "");
  pellory::CServerSelect& Server() { return *m_server; }

 private:
  std::unique_ptr<pellory::CServerSelect> m_server;
  uint16_t m_port = 0;
};

// The certification service as a child process with the demo accounts in
// SQLite, admitting 127.0.0.1. A test needs Available() (TESTSUPPORT_NEED).
class CCertifyService {
 public:
  CCertifyService();
  ~CCertifyService();
  static bool Available();
  // Registers and starts the program; the port, 0 on failure (see Log()).
  uint16_t Start();
  void Stop();
  std::string Log() const;
  uint16_t Port() const { return m_port; }

 private:
  std::unique_ptr<testsupport::GatrionRoot> m_root;
  std::unique_ptr<testsupport::GatrionProcess> m_process;
  uint16_t m_port = 0;
};

}  // namespace mendrel::testing
