/*
 * Runs a child program and collects its output, through a non-blocking pipe or by reading back the
 * file it appends to. Start forks and resets the reading state; WaitForLine, Wait and Output then
 * take bytes in through ReadSome, which keeps the whole text and the lines cut from it, while Reap
 * collects the exit status and clears the pid. A positive m_pid means a child not yet reaped, and
 * Start refuses another one until then.
 */
#include "testsupport/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Socket.h"
#include "platform/Time.h"
#include "testsupport/TempDir.h"

extern char** environ;

namespace testsupport {

std::string BuildProgramPath(const std::string& relative) {
  const char* bin = std::getenv("OBE_BINARY_DIR");
  return std::string(bin && *bin ? bin : OBE_BUILD_DIR) + "/" + relative;
}

uint16_t PortOfLine(const std::string& line) {
  size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
}

namespace {

// The test's own environment with the entries of env put over it. The two variables that systemd
// sets for a service are left out unless env names them, since they would describe the test's
// service and not the child.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    std::string name = kv.substr(0, kv.find('='));
    if (name == "NOTIFY_SOCKET" || name == "INVOCATION_ID" || env.count(name)) continue;
    out.push_back(kv);
  }
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The shell's convention: exit 3 gives 3, death by SIGKILL gives 128 + 9 = 137.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    // The kill alone would leave a zombie behind.
    Reap(true);
  }
  if (m_out >= 0) ::close(m_out);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (m_pid > 0 || argv.empty()) return false;
  platform::PrepareProcessForSockets();
  // Everything is prepared before the fork: the child of a threaded test
  // only makes system calls.
  std::vector<std::string> envStrings = ChildEnvironment(options.env);
  // Both arrays point into envStrings and argStrings, which must stay unchanged until the fork.
  // execve finds the end of each by its null pointer.
  std::vector<char*> envp, args;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = argv;
  for (std::string& s : argStrings) args.push_back(s.data());
  args.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  bool switchUser = false;
  // Only root can change accounts, so for any other user asUser is ignored and the child runs as
  // the caller.
  if (!options.asUser.empty() && ::geteuid() == 0) {
    passwd* pw = ::getpwnam(options.asUser.c_str());
    if (!pw) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    switchUser = true;
  }
  // Close-on-exec keeps these descriptors out of the programs started here; the copies that dup2
  // makes in the child do not carry the flag and survive the exec.
  int pipeFds[2] = {-1, -1};
  int outFd = -1;
  if (options.outputFile.empty()) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    outFd = pipeFds[1];
  } else {
    outFd = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (outFd < 0) return false;
  }
  int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  rlimit limit{};
  if (options.fileLimit > 0) {
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(options.fileLimit);
    // A wish above the hard limit is cut down to it: 5000 under a hard limit of 4096 gives 4096.
    if (limit.rlim_max < limit.rlim_cur) limit.rlim_cur = limit.rlim_max;
    // The hard limit too: a program may raise its soft limit as far as the hard one.
    limit.rlim_max = limit.rlim_cur;
  }
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  pid_t pid = ::fork();
  if (pid == 0) {
    // A test that dies takes its servers with it instead of leaving them listening.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::dup2(outFd, 1);
    if (options.withErrors) ::dup2(outFd, 2);
    if (options.fileLimit > 0) ::setrlimit(RLIMIT_NOFILE, &limit);
    if (cwd && ::chdir(cwd) != 0) ::_exit(125);
    // Groups and gid come first, because after setuid the process no longer has the right to
    // change them. A failed step in the child shows only as its exit status, 125 for the folder,
    // 126 for the account and 127 for the program, since Start reports true once the fork has
    // worked.
    if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // The parent must not keep the write end, or reading the pipe would never come to an end after
  // the child is gone.
  if (devnull >= 0) ::close(devnull);
  ::close(outFd);
  if (pid < 0) {
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    return false;
  }
  // The object can be used again once its earlier child is reaped, so nothing read from that one
  // may remain.
  m_pid = pid;
  m_status = -1;
  m_scanned = 0;
  m_text.clear();
  m_partial.clear();
  m_lines.clear();
  if (m_out >= 0) ::close(m_out);
  m_pipe = options.outputFile.empty();
  m_outputFile = options.outputFile;
  m_out = m_pipe ? pipeFds[0] : ::open(options.outputFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_out >= 0 && m_pipe) ::fcntl(m_out, F_SETFL, O_NONBLOCK);
  if (m_out >= 0 && !m_pipe) ::lseek(m_out, 0, SEEK_END);
  return true;
}

// True while the child still runs, false when there is none or it has just been collected. If
// waitpid fails, the status becomes -1 and the pid is given up as well.
bool ChildProcess::Reap(bool block) {
  if (m_pid <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  if (r == 0) return true;
  m_status = r == m_pid ? StatusOf(status) : -1;
  m_pid = -1;
  return false;
}

// Gives 1 when bytes were taken in, 0 when there is nothing yet and -1 when no more will come.
int ChildProcess::ReadSome() {
  if (m_out < 0) return -1;
  char buf[4096];
  ssize_t n = ::read(m_out, buf, sizeof buf);
  // An empty non-blocking pipe also ends up here, which means "not yet" and not the end.
  if (n < 0) return m_pipe ? 0 : -1;
  if (n == 0) {
    if (m_pipe) return -1;
    // A file has no end of its own: it ended when the writer did, and what
    // the writer left just before is read first.
    if (Reap(false)) return 0;
    n = ::read(m_out, buf, sizeof buf);
    if (n <= 0) return -1;
  }
  m_text.append(buf, static_cast<size_t>(n));
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == '\n') {
      // A last line without a newline stays in m_partial: it shows in the text but never among the
      // lines.
      m_lines.push_back(m_partial);
      m_partial.clear();
    } else {
      m_partial += buf[i];
    }
  }
  return 1;
}

// m_scanned carries over between calls, so each search goes on behind the last line found and
// texts must be asked for in the order they are printed. The result is also false when the output
// ends first.
bool ChildProcess::WaitForLine(const std::string& text, std::string* line, uint32_t boundMs) {
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    for (; m_scanned < m_lines.size(); ++m_scanned) {
      if (m_lines[m_scanned].find(text) != std::string::npos) {
        if (line) *line = m_lines[m_scanned];
        ++m_scanned;
        return true;
      }
    }
    // The lines at hand are searched before the clock is read, so even a bound of 0 finds what has
    // already been taken in.
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    int got = ReadSome();
    if (got < 0) return false;
    if (got == 0) platform::Sleep(2);
  }
}

std::string ChildProcess::Output() {
  // Stops at "nothing yet" as well as at the end, so this never waits for a running child.
  while (ReadSome() > 0) {
  }
  return m_text;
}

// A negative bound waits without limit.
int ChildProcess::Wait(int boundMs) {
  const uint32_t start = platform::GetTickCount();
  // The output is taken in while waiting: a child whose pipe is full would never end.
  while (Reap(false)) {
    if (boundMs >= 0 && platform::TickElapsed(platform::GetTickCount(), start, static_cast<uint32_t>(boundMs))) {
      ::kill(m_pid, SIGKILL);
      Reap(true);
      // Replaces the 137 that Reap stored, so a child killed for taking too long is told apart by
      // -1.
      m_status = -1;
      break;
    }
    if (ReadSome() <= 0) platform::Sleep(2);
  }
  // What it wrote on the way out is all there by now.
  while (ReadSome() > 0) {
  }
  return m_status;
}

// A child that does not end on SIGTERM within the bound is killed by Wait, and the result is then
// -1.
int ChildProcess::Terminate(int boundMs) {
  Signal(SIGTERM);
  return Wait(boundMs);
}

void ChildProcess::Signal(int signal) {
  if (m_pid > 0) ::kill(m_pid, signal);
}

// Asking also reaps a child that has ended; its status is kept, and a later Wait still returns it.
bool ChildProcess::Running() { return Reap(false); }

int RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ChildProcess child;
  if (!child.Start(argv, options)) return -1;
  return child.Wait(-1);
}

}  // namespace testsupport
