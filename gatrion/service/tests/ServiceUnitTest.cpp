/*
 * Checks the service's parts one by one inside the test process: the scan of the command line, the
 * text of the systemd unit, the systemctl call, the reports to systemd, the settings file and the
 * log. Most tests are tables of an input and the expected result, and the others use temporary
 * files, a local socket or a pipe in place of the real system. The notify test changes the
 * process's environment and the log tests install the log sink that the whole process shares, so
 * each of them undoes this before it ends.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ServiceLog.h"
#include "ServiceModule.h"
#include "ServiceSettings.h"
#include "SwitchScan.h"
#include "SystemdNotify.h"
#include "TestSupport.h"
#include "UnitFile.h"
#include "gatrion/Log.h"

using namespace gatrion::service;
using gatrion::service::test::TempDir;

// The scan tries the text behind each "-" or "/" and compares it, without regard to case, with
// everything up to the end of the line. For "-x -Service" the first token is "x -Service" and
// fails, then the second is "Service" and counts. "-Service -x" fails at both, because the first
// token still has " -x" behind it.
TEST(SwitchScan, OnlyASwitchWithNothingBehindItCounts) {
  struct Case {
    const char* line;
    Switch want;
  } cases[] = {
      {"-RegServer", Switch::kRegServer},
      {"/regserver", Switch::kRegServer},
      {"-UNREGSERVER", Switch::kUnregServer},
      {"-Service", Switch::kService},
      {"/sErViCe", Switch::kService},
      {"", Switch::kNone},
      {"RegServer", Switch::kNone},           // no "-" or "/"
      {"-RegServer now", Switch::kNone},      // text follows the switch
      {"-Service -x", Switch::kNone},         // the last token is unknown
      {"-x -Service", Switch::kService},      // the scan goes on to the next "-"
      {"--Service", Switch::kService},        // the second "-" starts the token
      {"a/b/RegServer", Switch::kRegServer},  // any "/" starts a token
      {"-Servic", Switch::kNone},
      {"-Services", Switch::kNone},
      {"-Reg Server", Switch::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanSwitches(c.line), c.want) << '"' << c.line << '"';
}

TEST(SwitchScan, FindOneOfAndTheJoinedLine) {
  // The result points behind the character found, not at it, so a loop can pass it straight back
  // in to look for the next token.
  EXPECT_STREQ(FindOneOf("ab-cd", "-/"), "cd");
  EXPECT_EQ(FindOneOf("abcd", "-/"), nullptr);
  char prog[] = "gatrion", a[] = "-x", b[] = "-Service";
  char* argv[] = {prog, a, b, nullptr};
  // argv[0] is left out, so a program path with a "/" in it cannot be taken for the start of a
  // switch.
  EXPECT_EQ(JoinCommandLine(3, argv), "-x -Service");
  EXPECT_EQ(JoinCommandLine(1, argv), "");
}

TEST(UnitFile, DemandStartServiceOfTheProgramPathInItsRoot) {
  // The root holds a space and a percent sign on purpose. systemd expands "%" specifiers in unit
  // files, so the sign must be written twice, "50%%", for the service to see "50%".
  UnitConfig c{"/etc/systemd/system", "systemctl", "Gatrion", "/opt/game/bin/gatrion", "/srv/cert 50%"};
  std::string text;
  ASSERT_TRUE(UnitFileText(c, text));
  EXPECT_EQ(UnitName("Gatrion"), "gatrion.service");
  EXPECT_EQ(UnitFilePath(c), "/etc/systemd/system/gatrion.service");
  for (const char* line :
       {"Type=notify\n", "ExecStart=\"/opt/game/bin/gatrion\"\n", "WorkingDirectory=/srv/cert 50%%\n",
        "Environment=\"GATRION_ROOT=/srv/cert 50%%\"\n", "KillSignal=SIGTERM\n", "LimitNOFILE=8192\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("[Install]"), std::string::npos);  // never enabled: started on demand only
  EXPECT_EQ(text.find("StateDirectory="), std::string::npos);

  c.rootDirectory = "/var/lib/gatrion";
  ASSERT_TRUE(UnitFileText(c, text));
  // StateDirectory takes a name relative to /var/lib, so "/var/lib/gatrion" is written as
  // "gatrion".
  EXPECT_NE(text.find("StateDirectory=gatrion\n"), std::string::npos);
  c.rootDirectory = "/srv/a\nExecStartPre=/bin/evil";
  EXPECT_FALSE(UnitFileText(c, text));  // a line end would smuggle in a directive
}

TEST(UnitFile, SystemctlRunsWithoutAShell) {
  TempDir dir;
  std::string script = dir.File("fake-systemctl");
  ASSERT_TRUE(gatrion::service::test::WriteFile(script, "#!/bin/sh\necho \"$@\" >> \"$0.calls\"\nexit 3\n"));
  ::chmod(script.c_str(), 0755);
  // "a b;c" is a single argument. A shell would take the semicolon as the end of the command, but
  // the script receives it as it stands. The status 3 is the script's own and is handed back
  // unchanged.
  EXPECT_EQ(RunSystemctl(script, {"stop", "a b;c"}), 3);
  EXPECT_EQ(gatrion::service::test::ReadFile(script + ".calls"), "stop a b;c\n");
  // A program that cannot be started gives -1, which no exit status can be, as those run from 0 to
  // 255.
  EXPECT_EQ(RunSystemctl(dir.File("missing"), {"daemon-reload"}), -1);
}

TEST(SystemdNotify, ReportsReachTheNotifySocket) {
  TempDir dir;
  std::string path = dir.File("notify");
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  ::unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
  ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  EXPECT_TRUE(StartedByServiceManager());
  // A datagram waits in the socket's queue, so one thread can send and then receive. This has to
  // be an ASSERT: after a failed send the recv below would block, as the socket has no timeout.
  ASSERT_TRUE(NotifyServiceManager("READY=1"));
  char buf[64] = {};
  // Seven bytes are the text without a terminating zero. The zeroed buffer with one byte held back
  // supplies it for the string comparison.
  ASSERT_EQ(::recv(fd, buf, sizeof buf - 1, 0), 7);
  EXPECT_STREQ(buf, "READY=1");
  ::setenv("NOTIFY_SOCKET", "relative/name", 1);
  // A value that is not an absolute path is refused.
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
  ::unsetenv("NOTIFY_SOCKET");
  ::close(fd);
}

TEST(ServiceSettings, DefaultsAndTheFileOverridingThem) {
  TempDir dir;
  ServiceSettings d = ServiceSettings::Load(dir.File("missing.ini"));
  EXPECT_EQ(d.database.connectionString, "dsn=vardune;");
  EXPECT_EQ(d.database.user, "vardune");
  EXPECT_EQ(d.database.password, "kfx3851");
  EXPECT_EQ(d.port, 9999);
  EXPECT_EQ(d.sendThreads, -1);

  std::string file = dir.File("gatrion.ini");
  // Section and key are in lower case here to show that they are found regardless of case. The
  // quotes around the password keep its outer spaces, which trimming would remove.
  gatrion::service::test::WriteFile(file,
                                    "[database]\nconnectionstring=Driver=x;Database=/a;b.db;\nPassword=\" s p \"\n"
                                    "[Service]\nPort=70000\nMailDomain=mail.example.org\nSendThreads=0\n");
  ::chmod(file.c_str(), 0644);
  bool othersMayRead = false;
  ServiceSettings s = ServiceSettings::Load(file, &othersMayRead);
  EXPECT_EQ(s.database.connectionString, "Driver=x;Database=/a;b.db;");  // ';' inside a value is no comment
  EXPECT_EQ(s.database.password, " s p ");
  EXPECT_EQ(s.database.user, "vardune");
  EXPECT_EQ(s.port, 9999);  // out of range keeps the default
  EXPECT_EQ(s.mailDomain, "mail.example.org");
  // 0 is a setting of its own and must not be mistaken for the default of -1.
  EXPECT_EQ(s.sendThreads, 0);
  // Values outside the range are drawn to its ends, where a port would fall back to its default:
  // 99 becomes 8, -5 becomes -1, and 3 stays.
  for (auto [entry, threads] : {std::pair{"SendThreads=3", 3}, {"SendThreads=99", 8}, {"SendThreads=-5", -1}}) {
    ASSERT_TRUE(gatrion::service::test::WriteFile(file, std::string("[Service]\n") + entry + "\n"));
    EXPECT_EQ(ServiceSettings::Load(file).sendThreads, threads) << entry;
  }
  ASSERT_TRUE(gatrion::service::test::WriteFile(file, "[Service]\nMailDomain=mail.example.org\n"));
  // This still holds the result of the load made at mode 0644. The load below runs after the
  // change to 0600 and must set the flag back to false.
  EXPECT_TRUE(othersMayRead);
  ::chmod(file.c_str(), 0600);
  ServiceSettings::Load(file, &othersMayRead);
  EXPECT_FALSE(othersMayRead);
  EXPECT_FALSE(s.unreadable);
  EXPECT_FALSE(d.unreadable);  // a missing file is no fault
  // A directory in the file's place cannot be read, as root would read any file.
  ServiceSettings u = ServiceSettings::Load(dir.Path());
  EXPECT_TRUE(u.unreadable);
  // Settings that cannot be read still come back filled with the defaults, so the caller has to
  // look at unreadable to notice.
  EXPECT_EQ(u.database.password, "kfx3851");
}

// A port must be digits only and at most 65535 after trimming. Leading zeros do no harm, so
// "000065535" is 65535, while the twenty nines are too large even for 64 bits and must be refused,
// not wrapped into some valid port.
TEST(ServiceSettings, APortEntryThatIsNoNumberKeepsTheDefaultAndIsReported) {
  TempDir dir;
  std::string file = dir.File("gatrion.ini");
  struct Case {
    const char* entry;
    uint16_t port;
    // The refused text, kept for the report. Since an empty string means that nothing was wrong,
    // an entry without a value is reported as "(empty)".
    const char* bad;
  } cases[] = {
      {"Port=8080", 8080, ""},
      {"Port= 8080 ", 8080, ""},  // values are trimmed
      {"Port=0", 0, ""},          // the system chooses
      {"Port=000065535", 65535, ""},
      {"", 9999, ""},  // absent
      {"Port=65536", 9999, "65536"},
      {"Port=99999999999999999999", 9999, "99999999999999999999"},
      {"Port=abc", 9999, "abc"},    // the profile rules would read 0: a port of the system's choice
      {"Port=99o9", 9999, "99o9"},  // they would read 99
      {"Port=-1", 9999, "-1"},
      {"Port=+80", 9999, "+80"},
      {"Port=", 9999, "(empty)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(gatrion::service::test::WriteFile(file, std::string("[Service]\n") + c.entry + "\n"));
    ServiceSettings s = ServiceSettings::Load(file);
    EXPECT_EQ(s.port, c.port) << c.entry;
    EXPECT_EQ(s.badPort, c.bad) << c.entry;
  }
}

namespace {

// The lines that `write` logs through a plain-mode log on a pipe.
std::vector<std::string> PlainLogLines(const std::function<void()>& write, std::string* all = nullptr) {
  // The pipe is read only after write() has returned, so everything logged has to fit into the
  // pipe's buffer or the writer would block for good. A few kilobytes, as in the tests below, are
  // well within it.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  CServiceLog log;
  log.SetOutputFd(fds[1]);
  log.Install("Gatrion", false);
  write();
  // The log is uninstalled before its descriptor is closed, so nothing can be written to a closed
  // one. With the write end closed, the read loop ends at the end of the data.
  log.Uninstall();
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  std::vector<std::string> lines;
  // Only text ended by a line feed counts as a line. A last piece without one is dropped here but
  // still appears in *all.
  for (size_t pos = 0, end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(out.substr(pos, end - pos));
  if (all) *all = out;
  return lines;
}

}  // namespace

TEST(ServiceLog, PlainModeWritesATimeLineThenTheTextCutTo1023) {
  std::string out;
  std::vector<std::string> lines = PlainLogLines(
      [] {
        gatrion::LogEvent("Service started");
        gatrion::LogEvent("%s", std::string(2000, 'x').c_str());
      },
      &out);
  // Two events of two lines each: the time at 0 and 2, the text at 1 and 3.
  ASSERT_EQ(lines.size(), 4u) << out;
  // ctime form: "Fri Dec 18 21:55:48 2026"
  EXPECT_EQ(lines[0].size(), 24u);
  // In the form above, position 3 is the space behind the weekday and position 13 the colon behind
  // the hour. This checks the layout without depending on the current time.
  EXPECT_EQ(lines[0][3], ' ');
  EXPECT_EQ(lines[0][13], ':');
  EXPECT_EQ(lines[1], "Service started");
  EXPECT_EQ(lines[3], std::string(1023, 'x'));
}

TEST(ServiceLog, TheModulesWriterGoesToTheSameSinkCutTo1023) {
  std::string out;
  std::vector<std::string> lines = PlainLogLines(
      [] {
        CServiceModule::LogEvent("Error Occor");
        // The formatted text is 1100 letters and a "7", 1101 characters in all. The cut at 1023
        // falls among the letters, so the digit does not appear.
        CServiceModule::LogEvent("%s%d", std::string(1100, 'y').c_str(), 7);
      },
      &out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[1], "Error Occor");
  EXPECT_EQ(lines[3], std::string(1023, 'y'));
}
