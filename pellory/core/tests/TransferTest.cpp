// The transfer engine against the stand-in game server, reboot and abort, and
// the window's view of the game servers.
#include "CoreTestUtil.h"
#include "pellory/Crc32.h"

namespace pellory_test {
using pellory::CTransferModule;
using pellory::TRANSFER_JOB;
using testpeers::CGameServerOps;

// The engine's report lines are CP949 bytes while this source holds UTF-8, so the expected Korean
// text is converted before it is compared.
std::string Cp949(const char* utf8) { return platform::Utf8ToCp949(utf8); }

// SetUp does not start the server: each test calls StartServer itself, so that it can first switch
// to the fake clock or write its own ini files.
class TransferTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    WriteServerInfo();
  }
  // Returns the bytes for comparison with what the game server received. A second call with the
  // same name replaces the file.
  std::string MakeFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    WriteFile(name, bytes);
    return bytes;
  }
  // CRC and size are taken from the file as it is now, so the source must exist before this call,
  // and a file changed later no longer agrees with its job.
  TRANSFER_JOB Job(const std::string& source, const std::string& destination, uint32_t flags = 0) {
    TRANSFER_JOB job;
    std::memset(&job, 0, sizeof job);
    pellory::CCrc32 crc;
    crc.BuildTable();
    uint32_t size = 0;
    job.crc = crc.ComputeFile(source, size);
    job.size = size;
    job.target = platform::InetAddr("127.0.0.1");
    platform::CopyCp949(job.source, sizeof job.source, source);
    platform::CopyCp949(job.destination, sizeof job.destination, destination);
    job.flags = flags;
    return job;
  }
  // The count is read before Start, since the server may report the hello before Start returns.
  // Without a hello nothing is waited for, so the server may not have taken the connection yet
  // when this returns.
  bool Connect(CGameServerOps& gs, bool hello = true) {
    const int before = sink.serverChanged.load();
    if (!gs.Start("127.0.0.1", port, hello)) return false;
    return !hello || WaitUntil([&] { return sink.serverChanged.load() > before; });
  }
  // Idle alone is not enough: it also holds while a pushed job still waits in the ring.
  bool WaitIdle() {
    return WaitUntil([&] {
      return server->GetTransferState() == CTransferModule::STATE_IDLE && server->GetQueuedTransferJobs() == 0;
    });
  }
  bool WaitState(int state) {
    return WaitUntil([&] { return server->GetTransferState() == state; });
  }
  // Searches all lines delivered since the test began, so an equal line of an earlier job
  // satisfies it at once. Where a text repeats, count the lines instead.
  bool WaitLine(const std::string& line) {
    return WaitUntil([&] {
      for (const std::string& l : sink.Lines())
        if (l == line) return true;
      return false;
    });
  }
  void Advance(uint32_t ms) { clock += ms; }
};

TEST_F(TransferTest, WholeFilesInChunksWithTheirCrc) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  // A chunk carries at most 2,963 bytes: 10,000 is three full ones, 8,889 bytes, and a last one of
  // 1,111. A size of exactly 2,963 sends no empty chunk after it.
  struct Row {
    size_t size;
    std::vector<size_t> chunks;
  } rows[] = {{2964, {2963, 1}}, {2963, {2963}}, {1, {1}}, {10000, {2963, 2963, 2963, 1111}}};
  size_t file = 0;
  for (const Row& r : rows) {
    const std::string name = "src" + std::to_string(r.size) + ".bin";
    const std::string bytes = MakeFile(name, r.size);
    const std::string dest = "D:\\Game\\" + name;
    TRANSFER_JOB job = Job(name, dest, pellory::TRANSFER_OVERWRITE | pellory::TRANSFER_EXECUTE);
    ASSERT_EQ(server->PushTransferJob(job), 1);
    ASSERT_TRUE(gs.WaitFor([&](const CGameServerOps::Received& rx) {
      return rx.files.size() == file + 1 && rx.files.back().ended;
    })) << r.size;
    // The game server has END before the engine has handled the answer to it, so the end of the
    // file there does not yet mean that the job is over here.
    ASSERT_TRUE(WaitIdle());
    const CGameServerOps::ReceivedFile f = gs.Snapshot().files[file++];
    EXPECT_EQ(f.destination, dest);
    EXPECT_EQ(f.flags, 3u);
    EXPECT_EQ(f.size, r.size);
    EXPECT_EQ(f.data, bytes);
    const uint32_t crc = job.crc;
    EXPECT_EQ(f.endCheck, crc);
    ASSERT_EQ(f.sequences.size(), r.chunks.size());
    for (size_t i = 1; i < f.sequences.size(); ++i) EXPECT_EQ(f.sequences[i], f.sequences[i - 1] + 1);
    for (const std::string& h : f.handles) EXPECT_EQ(h, "STANDIN-HANDLE1");
    // OPEN and END are built from zero: nothing of the chunk before them
    // (handle, chunk number, parameter 2) rides along.
    for (const OpsPacket* h : {&f.openHeader, &f.endHeader}) {
      EXPECT_EQ(h->account, "") << r.size;
      EXPECT_EQ(h->sequence, 0u) << r.size;
      EXPECT_EQ(h->result, 0) << r.size;
      EXPECT_EQ(h->parameter, 0) << r.size;
    }
    EXPECT_EQ(f.openHeader.length, 525);
    EXPECT_EQ(f.endHeader.length, 0);
    EXPECT_TRUE(WaitLine(dest + " to 127.0.0.1 " + Cp949("파일전송 성공."))) << r.size;
  }
  // Chunk numbers run on across files.
  auto rx = gs.Snapshot();
  EXPECT_EQ(rx.files[1].sequences[0], rx.files[0].sequences[1] + 1);
  EXPECT_GT(rx.files[0].sequences[0], 1000u) << "the first chunk of the program is 1001";

  // The progress of the last file: start, each chunk, end.
  ASSERT_TRUE(WaitUntil([&] {
    auto p = sink.Progress();
    return !p.empty() && p.back().stage == pellory::TRANSFER_END;
  }));
  auto progress = sink.Progress();
  // 10,000 bytes give six reports: the start, four chunks and the end. The sent field is a running
  // total: 2,963, 5,926, 8,889, 10,000.
  std::vector<pellory::TransferProgress> last(progress.end() - 6, progress.end());
  EXPECT_EQ(last[0].stage, pellory::TRANSFER_START);
  EXPECT_EQ(last[0].source, "src10000.bin");
  EXPECT_EQ(last[0].destination, "D:\\Game\\src10000.bin");
  EXPECT_EQ(last[0].size, 10000u);
  EXPECT_EQ(last[1].stage, pellory::TRANSFER_PROGRESS);
  EXPECT_EQ(last[1].sent, 2963u);
  EXPECT_EQ(last[4].sent, 10000u);
  EXPECT_EQ(last[5].stage, pellory::TRANSFER_END);
  // The engine's lines are in the log ring too (CP949 bytes).
  EXPECT_TRUE(LogHas("D:\\Game\\src1.bin to 127.0.0.1 " + Cp949("파일전송 성공.")));
}

// The answer to END picks the line. With 0 and 4 the address stands before the text, with 2, 3, 5
// and 7 after it; 1 and 6 end the job without a line.
TEST_F(TransferTest, ReportLinesOfTheAnswers) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  MakeFile("a.txt", 100);
  struct Row {
    int32_t endResult;
    std::string line;  // empty: no line
  } rows[] = {
      {0, "D:\\a.txt to 127.0.0.1 " + Cp949("파일전송 성공.")},
      {2, "D:\\a.txt " + Cp949("해당 폴더를 찾을수 없었습니다.") + " 127.0.0.1"},
      {3, "D:\\a.txt " + Cp949("현재 파일이 실행중입니다.") + " 127.0.0.1"},
      {4, "D:\\a.txt to 127.0.0.1 " + Cp949("파일전송 실패.")},
      {5, "D:\\a.txt " + Cp949("파일이 이미 있습니다.") + " 127.0.0.1"},
      {7, "D:\\a.txt " + Cp949("파일을 실행할수 없었습니다.") + " 127.0.0.1"},
      {1, ""},
      {6, ""},
  };
  for (const Row& r : rows) {
    CGameServerOps::Answers a;
    a.end = r.endResult;
    gs.SetAnswers(a);
    const size_t linesBefore = sink.Lines().size();
    ASSERT_EQ(server->PushTransferJob(Job("a.txt", "D:\\a.txt")), 1);
    // The pass that takes the job out of the ring also leaves the idle state,
    // so idle with an empty ring means this job has ended.
    ASSERT_TRUE(WaitIdle()) << r.endResult;
    // The window's copy of a line is delivered after the pass that ended the job.
    if (!r.line.empty()) WaitUntil([&] { return sink.Lines().size() > linesBefore; });
    auto lines = sink.Lines();
    if (r.line.empty()) {
      EXPECT_EQ(lines.size(), linesBefore) << r.endResult;
    } else {
      ASSERT_EQ(lines.size(), linesBefore + 1) << r.endResult;
      EXPECT_EQ(lines.back(), r.line);
    }
  }
  // Refusals of OPEN and of a chunk end the job with their line, without a retry.
  CGameServerOps::Answers refuse;
  // A code gives the same line whichever step is refused: 5 to OPEN reads like 5 to END, and 4 to
  // a chunk like 4 to END. The general failure line, which goes with a silent or lost game server,
  // must not appear.
  refuse.open = 5;
  gs.SetAnswers(refuse);
  ASSERT_EQ(server->PushTransferJob(Job("a.txt", "D:\\b.txt")), 1);
  EXPECT_TRUE(WaitLine("D:\\b.txt " + Cp949("파일이 이미 있습니다.") + " 127.0.0.1"));
  ASSERT_TRUE(WaitIdle());
  CGameServerOps::Answers badChunk;
  badChunk.data = 4;
  gs.SetAnswers(badChunk);
  ASSERT_EQ(server->PushTransferJob(Job("a.txt", "D:\\c.txt")), 1);
  EXPECT_TRUE(WaitLine("D:\\c.txt to 127.0.0.1 " + Cp949("파일전송 실패.")));
  ASSERT_TRUE(WaitIdle());
  for (const std::string& l : sink.Lines())
    EXPECT_EQ(l.find(Cp949("서버 파일전송이 실패하였습니다.")), std::string::npos);
}

TEST_F(TransferTest, SilentGameServerTimesOut) {
  fakeClock = true;
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  MakeFile("t.bin", 10);
  CGameServerOps::Answers silent;
  silent.answerOpen = false;
  gs.SetAnswers(silent);
  ASSERT_EQ(server->PushTransferJob(Job("t.bin", "D:\\t.bin")), 1);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.files.size() == 1; }));
  // The clock may move only once the engine is waiting; moved earlier, the step would fall before
  // the start of the wait and not count towards its time limit.
  ASSERT_TRUE(WaitState(CTransferModule::STATE_WAITING));
  Advance(10001);
  const std::string failed = "Test Server(127.0.0.1) " + Cp949("서버 파일전송이 실패하였습니다.");
  EXPECT_TRUE(WaitLine(failed));
  EXPECT_TRUE(WaitIdle());
  EXPECT_FALSE(LogHas(Cp949("재전송을 시도합니다."))) << "no repeat was asked for";

  // A game server that goes away while the engine waits fails the same way.
  ASSERT_EQ(server->PushTransferJob(Job("t.bin", "D:\\u.bin")), 1);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.files.size() == 2; }));
  ASSERT_TRUE(WaitState(CTransferModule::STATE_WAITING));
  const int before = sink.serverChanged.load();
  gs.Stop();
  ASSERT_TRUE(WaitUntil([&] { return sink.serverChanged.load() > before; }));
  // This failure has the same text as the first, so lines are counted. The count is read once the
  // server has noticed the close: the line that follows comes from the time limit, not from the
  // disconnect.
  const size_t lines = sink.Lines().size();
  Advance(10001);
  ASSERT_TRUE(WaitUntil([&] { return sink.Lines().size() > lines; }));
  EXPECT_EQ(sink.Lines().back(), failed);
  EXPECT_TRUE(WaitIdle());
}

TEST_F(TransferTest, TargetGoneWhileSendingFailsAtTheNextStep) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  // 600,000 bytes make 203 chunks, so the transfer should still be running when the first chunk
  // has been seen and the game server stops.
  MakeFile("big.bin", 600000);  // some two hundred chunks
  ASSERT_EQ(server->PushTransferJob(Job("big.bin", "D:\\big.bin")), 1);
  ASSERT_TRUE(gs.WaitFor(
      [](const CGameServerOps::Received& rx) { return !rx.files.empty() && !rx.files[0].sequences.empty(); }));
  gs.Stop();
  EXPECT_TRUE(WaitLine("Test Server(127.0.0.1) " + Cp949("서버 파일전송이 실패하였습니다.")));
  EXPECT_TRUE(WaitIdle());
  EXPECT_FALSE(gs.Snapshot().files[0].ended);
  // A game server of the same address that connects later is a new peer:
  // the next job goes to it from the start.
  CGameServerOps again;
  ASSERT_TRUE(Connect(again));
  MakeFile("small.bin", 10);
  ASSERT_EQ(server->PushTransferJob(Job("small.bin", "D:\\small.bin")), 1);
  EXPECT_TRUE(WaitLine("D:\\small.bin to 127.0.0.1 " + Cp949("파일전송 성공.")));
}

// No game server is connected at first, so the first try fails without any wait. With repeat on,
// each failed try adds one retry line and the job is tried again after 5,000 ms.
TEST_F(TransferTest, RepeatRetriesUntilTheGameServerConnects) {
  fakeClock = true;
  StartServer();
  const std::string bytes = MakeFile("r.bin", 3000);
  server->SetTransferRepeat(1);
  ASSERT_EQ(server->PushTransferJob(Job("r.bin", "D:\\r.bin")), 1);
  const std::string failed = "Test Server(127.0.0.1) " + Cp949("서버 파일전송이 실패하였습니다.");
  const std::string again = "D:\\r.bin " + Cp949("재전송을 시도합니다.");
  ASSERT_TRUE(WaitLine(again));
  // Not before 5,000 ms: the job waits in the failed state.
  ASSERT_TRUE(WaitUntil([&] { return server->GetTransferState() == CTransferModule::STATE_FAILED; }));
  Advance(5000);
  // WaitLine would be satisfied by the line of the first try; a count of two shows that a second
  // try ran and failed.
  ASSERT_TRUE(WaitUntil([&] {
    int n = 0;
    for (const std::string& l : sink.Lines()) n += (l == again);
    return n == 2;
  }));
  CGameServerOps gs;
  // Connects before the clock moves again, so that the third try finds a game server.
  ASSERT_TRUE(Connect(gs));
  Advance(5000);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return !rx.files.empty() && rx.files[0].ended; }));
  EXPECT_EQ(gs.Snapshot().files[0].data, bytes);
  EXPECT_TRUE(WaitLine("D:\\r.bin to 127.0.0.1 " + Cp949("파일전송 성공.")));
  EXPECT_TRUE(WaitIdle());
}

TEST_F(TransferTest, CancelEmptiesTheRingAndEndsWithoutCrc) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  MakeFile("c.bin", 9000);
  CGameServerOps::Answers hold;
  hold.answerOpen = false;
  gs.SetAnswers(hold);
  for (const char* d : {"D:\\1", "D:\\2", "D:\\3"}) ASSERT_EQ(server->PushTransferJob(Job("c.bin", d)), 1);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.files.size() == 1; }));
  ASSERT_TRUE(WaitState(CTransferModule::STATE_WAITING));
  EXPECT_EQ(server->GetQueuedTransferJobs(), 2);
  // Only the ring is emptied here: of three jobs, the two not yet started. The one under way keeps
  // waiting, so that a file the game server opens late still gets its END, here without data and
  // with check 0.
  server->CancelTransfer();
  EXPECT_EQ(server->GetQueuedTransferJobs(), 0) << "the ring empties at once";
  // The game server opens the file late: the engine sends END without CRC.
  OpsPacket open;
  // Code 8 answers OPEN and brings the file's handle in the account field; the chunks carry it
  // back.
  open.code = 8;
  open.account = "LATE-HANDLE0001";
  ASSERT_TRUE(gs.SendRaw(testpeers::EncodeOps(open)));
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.files[0].ended; }));
  auto f = gs.Snapshot().files[0];
  EXPECT_EQ(f.endCheck, 0u);
  EXPECT_TRUE(f.data.empty());
  EXPECT_TRUE(WaitLine("D:\\1 to 127.0.0.1 " + Cp949("파일전송 실패.")));
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(gs.Snapshot().files.size(), 1u);
}

TEST_F(TransferTest, OnlyTheTargetConnectionCounts) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  const std::string bytes = MakeFile("o.bin", 5000);
  CGameServerOps::Answers hold;
  hold.answerOpen = false;
  gs.SetAnswers(hold);
  ASSERT_EQ(server->PushTransferJob(Job("o.bin", "D:\\o.bin")), 1);
  ASSERT_TRUE(WaitState(CTransferModule::STATE_WAITING));
  // An operator tool on the game server's machine comes and goes, and even
  // answers OPEN: neither touches the job.
  {
    auto tool = Client();
    OpsPacket fake;
    fake.code = 8;
    // Taken as the target's answer, result 4 would end the job with the failure line.
    fake.result = 4;
    ASSERT_TRUE(tool->Send(fake));
    OpsPacket r;
    // The login only serves as a marker: packets of one connection are handled in order, so once
    // it is answered, the false OPEN answer sent before it has been dealt with.
    ASSERT_TRUE(tool->Login("x", "y", 40212, r));
    const int before = sink.serverChanged.load();
    tool->Close();
    ASSERT_TRUE(WaitUntil([&] { return sink.serverChanged.load() > before; }));
  }
  EXPECT_EQ(server->GetTransferState(), CTransferModule::STATE_WAITING);
  OpsPacket open;
  open.code = 8;
  open.account = "REAL-HANDLE0001";
  ASSERT_TRUE(gs.SendRaw(testpeers::EncodeOps(open)));
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.files[0].ended; }));
  EXPECT_EQ(gs.Snapshot().files[0].data, bytes);
  EXPECT_TRUE(WaitLine("D:\\o.bin to 127.0.0.1 " + Cp949("파일전송 성공.")));
}

TEST_F(TransferTest, ChangedSourceFileFailsTheJob) {
  StartServer();
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  MakeFile("s.bin", 4000);
  // The job keeps the size and CRC of the 4,000-byte file. The engine finds only 3,000 bytes,
  // sends END with check 0 and reports a failure whatever the game server answers.
  TRANSFER_JOB job = Job("s.bin", "D:\\s.bin");
  MakeFile("s.bin", 3000);  // shorter than when the job was made
  CGameServerOps::Answers lenient;
  lenient.end = 0;  // even a game server that answers "done" does not make it a success
  gs.SetAnswers(lenient);
  ASSERT_EQ(server->PushTransferJob(job), 1);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return !rx.files.empty() && rx.files[0].ended; }));
  EXPECT_EQ(gs.Snapshot().files[0].endCheck, 0u);
  EXPECT_TRUE(WaitLine("D:\\s.bin to 127.0.0.1 " + Cp949("파일전송 실패.")));
  EXPECT_TRUE(WaitIdle());
}

// The fake clock is never moved here, so the failure does not come from the time limit. A
// connection counts as a game server only after its hello: before that no OPEN is sent to it, and
// Reboot and Abort return 0.
TEST_F(TransferTest, JobsGoOnlyToAnnouncedGameServers) {
  fakeClock = true;
  StartServer();
  CGameServerOps quiet;  // connected, never said hello
  ASSERT_TRUE(Connect(quiet, false));
  MakeFile("q.bin", 10);
  ASSERT_EQ(server->PushTransferJob(Job("q.bin", "D:\\q.bin")), 1);
  EXPECT_TRUE(WaitLine("Test Server(127.0.0.1) " + Cp949("서버 파일전송이 실패하였습니다.")));
  EXPECT_TRUE(quiet.Snapshot().files.empty());
  EXPECT_EQ(server->Reboot(platform::InetAddr("127.0.0.1")), 0);
  EXPECT_EQ(server->Abort(platform::InetAddr("127.0.0.1")), 0);
}

// Reboot returns 1 when the word goes out, 0 when no game server of that address is connected and
// -1 when no word is set.
TEST_F(TransferTest, RebootAndAbort) {
  WriteFile("Pellory.ini", "[Pellory]\nREBOOT_WORD=FROMFILE1234\n");
  ::chmod("Pellory.ini", 0644);
  StartServer();
  EXPECT_TRUE(LogHas("#Notice: Pellory.ini can be read by other users"));
  const uint32_t addr = platform::InetAddr("127.0.0.1");
  EXPECT_EQ(server->Reboot(addr), 0) << "nobody connected";
  CGameServerOps gs;
  CGameServerOps::Answers a;
  a.reportReboot = true;
  gs.SetAnswers(a);
  ASSERT_TRUE(Connect(gs));
  // Read after Connect has seen the hello counted, so that the hello is not taken for the change
  // the reboot brings.
  const int afterHello = sink.serverChanged.load();
  EXPECT_EQ(server->FindGameServer(addr), "127.0.0.1");
  EXPECT_EQ(server->Reboot(addr), 1);
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.rebootWords.size() == 1; }));
  EXPECT_EQ(gs.Snapshot().rebootWords[0], "FROMFILE1234");
  EXPECT_TRUE(WaitLog("#Notice: Set Rebooting... 127.0.0.1"));
  // The window hears of the change, so its list can show "Rebooting..".
  EXPECT_TRUE(WaitUntil([&] { return sink.serverChanged.load() > afterHello; }));
  ASSERT_TRUE(WaitUntil([&] { return server->ServerRows()[0].status == "Rebooting.."; }));

  EXPECT_EQ(server->Abort(addr), 1);
  EXPECT_TRUE(LogHas("#Notice: Set Aborting reboot... 127.0.0.1"));
  ASSERT_TRUE(gs.WaitFor([](const CGameServerOps::Received& rx) { return rx.aborts == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return server->ServerRows()[0].status == "Connecting"; }));

  server->SetRebootWord("");
  EXPECT_EQ(server->Reboot(addr), -1);
  EXPECT_TRUE(LogHas("#Notice: Reboot of 127.0.0.1 refused: REBOOT_WORD is not set"));
  EXPECT_FALSE(LogHas("FROMFILE1234")) << "the word is never logged";
  std::string files;
  // Pellory.ini is skipped because it holds the word itself. Finding the reboot notice shows that
  // the log file was among those searched; without that, the missing word would prove nothing.
  for (auto& e : std::filesystem::recursive_directory_iterator(m_dir))
    if (e.is_regular_file() && e.path().filename() != "Pellory.ini") files += ReadFile(e.path().string());
  EXPECT_NE(files.find("Set Rebooting"), std::string::npos) << "the day's log file was written";
  EXPECT_EQ(files.find("FROMFILE1234"), std::string::npos);
}

TEST_F(TransferTest, ServerRowsFollowTheGameServers) {
  // Replaces the fixture's file. The rows follow [NameList] in its order, three of them although
  // Count is 1, and the underscore in Test_Server shows as a space.
  WriteFile("ServerInfo.ini",
            "[ServerInfo]\nName:Ops\nCount:1\nPort:5000\n[NameList]\nName:127.0.0.9\nData:bb\n"
            "Name:127.0.0.1\nData:Test_Server\nName:127.0.0.3\nData:ccc\n");
  StartServer();
  auto rows = server->ServerRows();
  ASSERT_EQ(rows.size(), 3u);
  for (auto& r : rows) EXPECT_EQ(r.status, "Disconnected");
  CGameServerOps gs;
  ASSERT_TRUE(Connect(gs));
  rows = server->ServerRows();
  EXPECT_EQ(rows[1].name, "Test Server");
  EXPECT_EQ(rows[1].status, "Connecting");
  EXPECT_EQ(rows[1].addressWord, platform::InetAddr("127.0.0.1"));
  EXPECT_EQ(rows[0].addressWord, 0u);
  auto names = [&] {
    std::vector<std::string> n;
    for (auto& r : server->ServerRows()) n.push_back(r.name);
    return n;
  };
  // Two calls for the same column give different orders, so the result depends on the calls
  // before. By length the names have 2, 3 and 11 characters; by byte, 'T' is 0x54, below 'b' at
  // 0x62 and 'c' at 0x63.
  server->SortServers(0);  // longer is greater
  EXPECT_EQ(names(), (std::vector<std::string>{"bb", "ccc", "Test Server"}));
  server->SortServers(0);  // byte by byte
  EXPECT_EQ(names(), (std::vector<std::string>{"Test Server", "bb", "ccc"}));
  server->SortServers(1);  // by address word
  // The connected row comes first although rows that had no game server have address word 0, so
  // this order runs from large to small.
  EXPECT_EQ(server->ServerRows()[0].address, "127.0.0.1");
  gs.Stop();
  ASSERT_TRUE(WaitUntil([&] { return server->ServerRows()[0].status == "Disconnected"; }));
}

}  // namespace pellory_test
