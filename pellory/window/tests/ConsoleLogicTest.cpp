#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "ConsoleLogic.h"
#include "ConsoleTestUtil.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testpeers/gameserver/GameServerOps.h"

using namespace pellory;
using namespace pellory::console;

namespace {

using test::ScriptedPrompt;
using test::WaitUntil;

class ConsoleTest : public test::WorkDirTest {
 protected:
  // The game server disconnects before the server ends, and the working directory goes last
  // because the server keeps its files there. The null check covers tests that never call
  // StartServer.
  void TearDown() override {
    game.Stop();
    if (server) server->TerminateServer();
    WorkDirTest::TearDown();
  }
  void StartServer(const std::string& rebootWord = "REBOOT-WORD1") {
    std::ofstream("ServerInfo.ini")
        << "[ServerInfo]\nName:Ops\nCount:1\nPort:5000\n[NameList]\nName:127.0.0.1\nData:Test_Server\n";
    server = std::make_unique<CServerSelect>();
    ServerSettings s;
    // Port 0 lets the system pick a free port; ConnectGame asks GetPort for the real one.
    s.port = 0;
    ASSERT_EQ(server->InitializeServer(nullptr, s), 1);
    server->SetRebootWord(rebootWord);
  }
  uint32_t Loopback() { return platform::InetAddr("127.0.0.1"); }
  // A started client is not enough: the server must also have registered the connection, or a
  // command sent to the loopback address would find no game server.
  bool ConnectGame() {
    return game.Start("127.0.0.1", static_cast<uint16_t>(server->GetPort())) &&
           WaitUntil([&] { return !server->FindGameServer(Loopback()).empty(); });
  }

  std::unique_ptr<CServerSelect> server;
  testpeers::CGameServerOps game;
};

}  // namespace

TEST(ConsoleLogic, EditorChecks) {
  struct {
    EditorFields f;
    bool keep;
    EditorCheck want;
  } rows[] = {
      {{"", "a", "a", "", "", 1}, false, EDITOR_ACCOUNT_EMPTY},
      {{"op", "", "a", "", "", 1}, false, EDITOR_PASSWORD_EMPTY},
      {{"op", "a", "", "", "", 1}, false, EDITOR_PASSWORD_EMPTY},
      {{"op", "a", "b", "", "", 1}, false, EDITOR_PASSWORD_MISMATCH},
      {{"op", "a", "a", "", "", 1}, false, EDITOR_OK},
      // Editing an operator: both fields empty keep the stored hash; one alone is still refused.
      {{"op", "", "", "", "", 1}, true, EDITOR_OK},
      {{"op", "a", "", "", "", 1}, true, EDITOR_PASSWORD_EMPTY},
      {{"op", "a", "b", "", "", 1}, true, EDITOR_PASSWORD_MISMATCH},
  };
  // The third argument is what separates row 2 from row 6: the same two empty passwords are
  // refused for a new operator and accepted for an edited one.
  for (auto& r : rows) EXPECT_EQ(CheckEditor(r.f, true, r.keep), r.want) << r.f.account << "/" << r.f.password;
  std::string text, caption;
  EditorMessage(EDITOR_ACCOUNT_EMPTY, text, caption);
  EXPECT_EQ(text + "|" + caption, "Account name is empty|Error");
  EditorMessage(EDITOR_PASSWORD_EMPTY, text, caption);
  EXPECT_EQ(text + "|" + caption, "Password is empty|Error");
  EditorMessage(EDITOR_PASSWORD_MISMATCH, text, caption);
  // Joining with a bar makes the empty caption visible as a trailing "|".
  EXPECT_EQ(text + "|" + caption, "Password is not compared.|");
}

TEST(ConsoleLogic, OperatorRowsAndRecords) {
  EditorFields f{"관리자abcdefghijklmnop", "pw", "pw", "이름", "설명", 3};
  OPERATORINFO info = MakeOperatorInfo(f, 1000);
  // 15 bytes at most, cut on a character boundary: "관리자" (6 bytes) + 9 letters.
  EXPECT_EQ(std::string(platform::FieldText(info.account, sizeof info.account)),
            platform::Utf8ToCp949("관리자abcdefghi"));
  EXPECT_EQ(info.password[0], 0) << "the record never carries the password";
  EXPECT_EQ(int32_t{info.level}, 3);
  EXPECT_EQ(uint32_t{info.ApplyTime}, 1000u);
  // Level 7 has no name, so the row must fall back to "None".
  info.level = 7;
  info.ApplyTime = info.LastTime = 0;
  OperatorRow row = MakeOperatorRow(info);
  EXPECT_EQ(row.level, "None");
  EXPECT_EQ(row.name, "이름");
  EXPECT_EQ(row.applyTime, row.lastTime);
  // Time 0 is shown in local time, so zones west of UTC still have the last day of 1969.
  EXPECT_TRUE(row.applyTime.rfind("70-01-01", 0) == 0 || row.applyTime.rfind("69-12-31", 0) == 0) << row.applyTime;
  EXPECT_EQ(ProgressText(12, 2963), "12 / 2963");
}

TEST(ConsoleLogic, JobsTakeTheFolderAndEachFileName) {
  TRANSFER_JOB job;
  const char* files[] = {"/srv/a/one.dat", "/srv/b/two.exe", "three.ini"};
  const char* want[] = {"D:\\Game\\one.dat", "D:\\Game\\two.exe", "D:\\Game\\three.ini"};
  for (int i = 0; i < 3; ++i) {
    // The same job is filled three times, so a destination left from the previous pass would show.
    // "three.ini" has no folder and is taken whole as the name.
    ASSERT_TRUE(MakeTransferJob(files[i], "D:\\Game", job));
    EXPECT_STREQ(job.destination, want[i]);
    EXPECT_STREQ(job.source, files[i]);
    EXPECT_EQ(uint32_t{job.crc}, 0u);
    EXPECT_EQ(uint32_t{job.target}, 0u);
  }
  // The source path is UTF-8 but the folder is already CP949; the destination must come out
  // entirely in CP949.
  ASSERT_TRUE(MakeTransferJob("/srv/한글.txt", platform::Utf8ToCp949("D:\\게임"), job));
  EXPECT_EQ(std::string(job.destination), platform::Utf8ToCp949("D:\\게임\\한글.txt"));
  // A path that would not fit the job's 516 characters is refused, not cut.
  EXPECT_FALSE(MakeTransferJob("/srv/" + std::string(600, 'x'), "D:\\Game", job));
  EXPECT_FALSE(MakeTransferJob("/srv/x", std::string(520, 'd'), job));
  // 514 characters of folder, one backslash and "x" make exactly 516, the longest destination
  // accepted.
  EXPECT_TRUE(MakeTransferJob("/srv/x", std::string(514, 'd'), job));
}

TEST_F(ConsoleTest, RecentFoldersKeepTheLastTenWithoutDuplicates) {
  EXPECT_TRUE(LoadRecentFolders("Recent.dat").empty());
  // Eleven folders, F0 to F10, go into a list of ten, so F0 drops out.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(RememberFolder("Recent.dat", "D:\\F" + std::to_string(i)));
  // F5 is already listed: adding it again would push out F1, and moving it to the end would
  // displace F10 as the last entry.
  RememberFolder("Recent.dat", "D:\\F5");
  std::vector<std::string> got = LoadRecentFolders("Recent.dat");
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got.front(), "D:\\F1");
  EXPECT_EQ(got.back(), "D:\\F10");
  EXPECT_FALSE(RememberFolder("Recent.dat", ""));
}

TEST_F(ConsoleTest, RebootAsksPerServerAndStopsOnCancel) {
  StartServer();
  ScriptedPrompt prompt;
  RunReboot(*server, {}, prompt);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], "Please select sel.|Error");

  ASSERT_TRUE(ConnectGame());
  // A disconnected row, then the connected one answered No, then Cancel stops at once.
  prompt.asked.clear();
  prompt.buttonSets.clear();
  prompt.answers = {ANSWER_OK, ANSWER_NO, ANSWER_CANCEL};
  // Four rows but three questions: OK dismisses the offline notice, No moves on to the next row,
  // and Cancel keeps the fourth from being asked.
  RunReboot(*server, {0, Loopback(), Loopback(), Loopback()}, prompt);
  ASSERT_EQ(prompt.asked.size(), 3u);
  EXPECT_EQ(prompt.asked[0], "현재 온라인 상태가 아닙니다.|에러");
  EXPECT_EQ(prompt.asked[1], "127.0.0.1 서버를 정말로 리부트 하겠습니까?|확인");
  EXPECT_EQ(prompt.buttonSets[1], BUTTONS_YES_NO_CANCEL);
  // An abort sent afterwards on the same connection arrives behind any reboot.
  RunAbort(*server, {Loopback()}, prompt);
  ASSERT_TRUE(game.WaitFor([](const auto& r) { return r.aborts == 1; }));
  EXPECT_TRUE(game.Snapshot().rebootWords.empty());

  prompt.answers = {ANSWER_YES};
  RunReboot(*server, {Loopback()}, prompt);
  ASSERT_TRUE(game.WaitFor([](const auto& r) { return !r.rebootWords.empty(); }));
  EXPECT_EQ(game.Snapshot().rebootWords[0], "REBOOT-WORD1");

  RunAbort(*server, {0, Loopback()}, prompt);
  // The count runs on for the whole connection: one abort from before plus this one, with nothing
  // added by the disconnected row.
  EXPECT_TRUE(game.WaitFor([](const auto& r) { return r.aborts == 2; }));
}

TEST_F(ConsoleTest, TransferJobsReachTheGameServer) {
  StartServer();
  ASSERT_TRUE(ConnectGame());
  std::ofstream("empty.bin").close();
  std::string data(5000, 'z');
  std::ofstream("push.bin", std::ios::binary) << data;
  std::vector<TRANSFER_JOB> files(2);
  ASSERT_TRUE(MakeTransferJob(m_dir + "/empty.bin", "D:\\Game", files[0]));
  ASSERT_TRUE(MakeTransferJob(m_dir + "/push.bin", "D:\\Game", files[1]));
  ScriptedPrompt prompt;
  // A row that is not connected makes no job; the empty file is refused with its message.
  EXPECT_EQ(QueueTransferJobs(*server, {0, Loopback()}, files, 1, 1, 0, prompt), 1);
  // Two rows and two files make four pairs but one job. The single message shows that the
  // disconnected row did not complain about the empty file as well.
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], "Source File not found or Empty File.|");
  // Waiting for the end of the file matters: an earlier snapshot could hold only part of the 5000
  // bytes.
  ASSERT_TRUE(game.WaitFor([](const auto& r) { return !r.files.empty() && r.files[0].ended; }));
  auto got = game.Snapshot().files[0];
  EXPECT_EQ(got.destination, "D:\\Game\\push.bin");
  EXPECT_EQ(got.flags, 3u);
  EXPECT_EQ(got.data, data);
}
