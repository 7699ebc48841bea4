/*
 * Checks CDataList against small ini texts. A typical test writes its text to a temporary file
 * through Load, has OpenDataFile parse it, then reads the public lists or calls the lookups. The
 * tests expect 0 for a missing file or an unknown header, while sections read before that header
 * stay in place. One object may load several files in a row; a section named in the new text
 * empties its list first, and lists not named keep their entries.
 */
#include "common/DataList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

class DataListTest : public TempDirTest {
 protected:
  void SetUp() override {
    // Has to run first: the path below is built from m_dir.
    TempDirTest::SetUp();
    m_path = m_dir + "/ServerInfo.ini";
  }
  int Load(CDataList& d, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before OpenDataFile reads it.
    std::ofstream(m_path, std::ios::binary) << text;
    return d.OpenDataFile(m_path.c_str(), 0);
  }
  // Collects the list's own pointers, without copies, so fetch them again after a Load that
  // replaces the section.
  template <typename T>
  static std::vector<T*> Items(CLinkedList& l) {
    std::vector<T*> v;
    LISTPOS pos = l.GetFirstItem();
    while (void* p = l.GetNextItem(pos)) v.push_back(static_cast<T*>(p));
    return v;
  }
  std::string m_path;
};

// CDataList's address helpers are protected; the tests reach them here.
struct Probe : CDataList {
  using CDataList::AddrCmp;
  using CDataList::AddressToDword;
  using CDataList::ConvertString;
};

TEST_F(DataListTest, ServerInfoAndNameListExample) {
  CDataList d;
  ASSERT_EQ(Load(d,
                 "[ServerInfo]\r\nName:Main\r\nCount:20\r\nPort:5000\r\n"
                 "[NameList]\r\nName:10.0.0.5\r\nData:Game_Server_1\r\n"),
            1);
  EXPECT_EQ(d.m_ServerInfo.port, 5000);
  EXPECT_EQ(d.m_ServerInfo.count, 20);
  EXPECT_STREQ(d.m_ServerInfo.name, "Main");
  auto names = Items<NAMELIST>(d.m_NameList);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0]->name, "10.0.0.5");
  EXPECT_EQ(names[0]->address, 0u);
  EXPECT_STREQ(d.FindNameData("10.0.0.5"), "Game Server 1");
  // A name without an entry comes back unchanged, so here equal strings mean not found.
  EXPECT_STREQ(d.FindNameData("10.0.0.6"), "10.0.0.6");
}

TEST_F(DataListTest, EverySectionAndItsLookups) {
  CDataList d;
  ASSERT_EQ(Load(d,
                 "[serverlist]\n"  // headers compare without regard to case
                 "Name:Game_Server_1\nIP:10.0.0.1\nPort:4000\n"
                 "Name:Backup\nIP:10.0.0.2\nPort:-7\n"
                 "[ZoneList]\nNumber:1\nName:Green_Field\n"
                 "[BlockInfoList]\nCode:3\nDay:7\nDesc:Bad_words\nCode:4\nDay:30\nDesc:Cheat\n"
                 "[FolderList]\nName:Maps_Dir\nFolder:C:\\game\\my_maps\n"
                 "[NameList]\nName:Some_Name\nData:x_y\n"),
            1);
  // Underscores became blanks on loading and case is ignored, so this finds Game_Server_1, while
  // the underscore spelling below does not.
  SERVERLIST* s = d.FindServerList("game server 1");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->ip, "10.0.0.1");
  EXPECT_EQ(s->port, 4000);
  ASSERT_NE(d.FindServerList("BACKUP"), nullptr);
  EXPECT_EQ(d.FindServerList("BACKUP")->port, -7);
  EXPECT_EQ(d.FindServerList("Game_Server_1"), nullptr);
  EXPECT_EQ(d.FindServerList(nullptr), nullptr);

  auto zones = Items<ZONELIST>(d.m_ZoneList);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->number, 1);
  EXPECT_STREQ(zones[0]->name, "Green Field");

  auto blocks = Items<BLOCKINFOLIST>(d.m_BlockInfoList);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1]->code, 4);
  EXPECT_EQ(blocks[1]->day, 30);
  EXPECT_STREQ(blocks[0]->desc, "Bad words");

  // Folder names stay as written; the folder itself gets its blanks.
  FOLDERLIST* f = d.FindServerFolder("maps_dir");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->folder, "C:\\game\\my maps");
  EXPECT_EQ(d.FindServerFolder("maps dir"), nullptr);

  EXPECT_STREQ(d.FindNameData("Some_Name"), "x y");
  EXPECT_STREQ(d.FindNameData("some_name"), "some_name");  // exact comparison
}

TEST_F(DataListTest, LaterSectionReplacesTheEarlierOne) {
  CDataList d;
  ASSERT_EQ(Load(d,
                 "[ZoneList]\nNumber:1\nName:a\nNumber:2\nName:b\n"
                 "[ServerList]\nName:x\nIP:1.1.1.1\nPort:1\n"
                 "[SeqList]\nNumber:9\nName:seq\n"
                 "[ServerList]\nName:y\nIP:2.2.2.2\nPort:2\n"),
            1);
  auto zones = Items<ZONELIST>(d.m_ZoneList);
  // SeqList fills the same list as ZoneList, so its one entry has replaced the two read first.
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->number, 9);
  EXPECT_EQ(d.FindServerList("x"), nullptr);
  EXPECT_NE(d.FindServerList("y"), nullptr);
  // An empty section still empties its list.
  ASSERT_EQ(Load(d, "[ServerList]\n[NameList]\n"), 1);
  EXPECT_EQ(d.m_ServerList.GetCurrentCount(), 0);
  EXPECT_EQ(d.m_ZoneList.GetCurrentCount(), 1);  // not named in the second file
}

TEST_F(DataListTest, ServerInfoCountIsClamped) {
  // The range is 0 to 255: each limit is tested on itself and beyond.
  struct Row {
    const char* count;
    int expected;
  } rows[] = {{"300", 255}, {"255", 255}, {"1", 1}, {"0", 0}, {"-5", 0}};
  for (const Row& r : rows) {
    CDataList d;
    ASSERT_EQ(Load(d, std::string("[ServerInfo]\nName:n\nCount:") + r.count + "\nPort:9\n"), 1);
    EXPECT_EQ(d.m_ServerInfo.count, r.expected) << r.count;
    EXPECT_EQ(d.m_ServerInfo.port, 9);
  }
}

TEST_F(DataListTest, FailuresKeepWhatWasReadBefore) {
  CDataList d;
  EXPECT_EQ(d.OpenDataFile((m_dir + "/missing.ini").c_str(), 1), 0);  // search mode reads the same

  // The unknown header stops the parse: the server before it is kept and the name list after it is
  // never reached.
  EXPECT_EQ(Load(d, "[ServerList]\nName:a\nIP:1.2.3.4\nPort:1\n[Unknown]\n[NameList]\nName:n\nData:d\n"), 0);
  EXPECT_NE(d.FindServerList("a"), nullptr);
  EXPECT_EQ(d.m_NameList.GetCurrentCount(), 0);

  // A port that is no number ends the section early; its word then reads
  // as an unknown header.
  CDataList e;
  EXPECT_EQ(Load(e, "[ServerList]\nName:a\nIP:1.2.3.4\nPort:x\nName:b\nIP:1\nPort:2\n"), 0);
  // The entry with the bad port still counts; the one after it is not read.
  EXPECT_EQ(e.m_ServerList.GetCurrentCount(), 1);

  CDataList empty;
  EXPECT_EQ(Load(empty, ""), 1);
  EXPECT_EQ(empty.m_ServerList.GetCurrentCount(), 0);
  EXPECT_EQ(empty.m_ServerInfo.port, 0);
  EXPECT_EQ(Load(empty, "  \r\n\n"), 1);
}

TEST_F(DataListTest, CtrlZEndsTheFileAsInATextModeRead) {
  CDataList d;
  EXPECT_EQ(Load(d, "[ServerInfo]\r\nName:Main\r\nCount:1\r\nPort:5000\r\n\x1A"), 1);
  EXPECT_EQ(d.m_ServerInfo.port, 5000);
  // Without the stop at 0x1A the unknown header would turn this result into 0.
  EXPECT_EQ(Load(d, "[NameList]\nName:a\nData:b\n\x1A[Unknown]\nName:c\nData:d\n"), 1);
  EXPECT_STREQ(d.FindNameData("a"), "b");
  EXPECT_STREQ(d.FindNameData("c"), "c");
}

TEST_F(DataListTest, LongTokensAreCutToTheirFieldAndLeaveNoTail) {
  std::string longName(300, 'n');
  // 19 characters, of which the ip field keeps 15; the name keeps 255 of 300.
  std::string longIp = "100.100.100.100.100";
  CDataList d;
  ASSERT_EQ(Load(d, "[ServerList]\nName:" + longName + "\nIP:" + longIp + "\nPort:77\n[NameList]\nName:k\nData:v\n"),
            1);
  auto servers = Items<SERVERLIST>(d.m_ServerList);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(std::strlen(servers[0]->name), 255u);
  EXPECT_STREQ(servers[0]->ip, "100.100.100.100");
  // The right port shows that the cut-off rest was not taken for the next field.
  EXPECT_EQ(servers[0]->port, 77);
  EXPECT_STREQ(d.FindNameData("k"), "v");
}

TEST_F(DataListTest, DoubleByteTextsKeepTheirBytes) {
  // "\xB0\x5F" is one double-byte character whose trail byte is '_'.
  std::string name = "\xB0\x5F_\xC7\xD1_x";
  CDataList d;
  ASSERT_EQ(Load(d, "[ServerList]\nName:" + name + "\nIP:1.1.1.1\nPort:1\n"), 1);
  auto servers = Items<SERVERLIST>(d.m_ServerList);
  ASSERT_EQ(servers.size(), 1u);
  // Two bytes 5F stand alone and become blanks; the one behind B0 belongs to a character and
  // stays.
  EXPECT_STREQ(servers[0]->name, "\xB0\x5F \xC7\xD1 x");

  // A cut never splits a character: 254 ASCII bytes, then one double-byte.
  std::string cut = std::string(254, 'a') + "\xB0\xA1";
  // 254 plus 2 bytes is one more than the 255 that fit, so the whole last character goes and 254
  // remain.
  ASSERT_EQ(Load(d, "[ServerList]\nName:" + cut + "\nIP:1.1.1.1\nPort:1\n"), 1);
  servers = Items<SERVERLIST>(d.m_ServerList);
  EXPECT_EQ(std::string(servers[0]->name), std::string(254, 'a'));
}

TEST_F(DataListTest, ConvertStringStepsOverDoubleByteCharacters) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"a_b__c", "a b  c"},
      {"\xB0\x5F", "\xB0\x5F"},
      {"_\xB0\x5F_", " \xB0\x5F "},
      {std::string("x\xB0", 2), std::string("x\xB0", 2)},  // a lead byte at the end
  };
  for (const Row& r : rows) {
    char buf[32] = {};
    // memcpy leaves the zeroed rest of buf as the terminator. In the last row that zero follows
    // the lead byte, and the conversion must not step over it.
    std::memcpy(buf, r.in.data(), r.in.size());
    Probe::ConvertString(buf);
    EXPECT_EQ(std::string(buf), r.out);
  }
}

TEST_F(DataListTest, AdmittedAddresses) {
  auto ip = [](const char* s) { return Probe::AddressToDword(s); };
  struct Row {
    const char* file;
    const char* address;
    int allowed;
  } rows[] = {
      {"", "10.0.0.77", 1},
      {"[DeniedList]\n", "10.0.0.77", 1},
      {"[DeniedList]\nIP:10.0.0\n", "10.0.0.77", 1},
      {"[DeniedList]\nIP:10.0.0\n", "10.0.1.5", 0},
      {"[DeniedList]\nIP:10.0.0.0\n", "10.0.0.77", 1},
      {"[DeniedList]\nIP:10.0.0.9\n", "10.0.0.9", 1},
      {"[DeniedList]\nIP:10.0.0.9\n", "10.0.0.10", 0},
      {"[DeniedList]\nIP:1.2.3.4\nIP:10.0.0.9\n", "10.0.0.9", 1},
  };
  for (const Row& r : rows) {
    CDataList d;
    ASSERT_EQ(Load(d, r.file), 1);
    EXPECT_EQ(d.IsAllow(ip(r.address)), r.allowed) << r.file << " / " << r.address;
  }
  // The first part goes into the lowest byte and parts not given are 0, so "1.2" becomes 1 + 2 *
  // 256 = 0x0201.
  EXPECT_EQ(ip("10.0.0.77"), 10u | (77u << 24));
  EXPECT_EQ(ip("1.2"), 0x0201u);
  EXPECT_EQ(ip(""), 0u);
  EXPECT_EQ(ip("..."), 0u);
  EXPECT_EQ(Probe::AddrCmp("10.0.0", "10.0.0.200"), 1);
  EXPECT_EQ(Probe::AddrCmp(ip("10.0.0.1"), ip("10.0.0.2")), 0);
}

TEST_F(DataListTest, DestroyEmptiesEverythingAndTheListStaysUsable) {
  CDataList d;
  ASSERT_EQ(Load(d, "[ServerInfo]\nName:a\nCount:2\nPort:3\n[ServerList]\nName:s\nIP:1\nPort:1\n"), 1);
  // Destroy also clears m_ServerInfo, and the next Load needs no further setup.
  d.Destroy();
  EXPECT_EQ(d.m_ServerList.GetCurrentCount(), 0);
  EXPECT_EQ(d.m_ServerInfo.port, 0);
  ASSERT_EQ(Load(d, "[ServerList]\nName:t\nIP:1\nPort:1\n"), 1);
  EXPECT_NE(d.FindServerList("t"), nullptr);
}

TEST_F(DataListTest, LastFieldsReadAreKeptForTheErrorMessage) {
  CDataList d;
  EXPECT_EQ(Load(d, "[BlockInfoList]\nCode:12\nDay:34\nDesc:why\n[FolderList]\nName:f\nFolder:g\n[Bad]\n"), 0);
  // The texts come from the folder entry and the numbers from the block entry before it, since a
  // folder has no numbers to overwrite them.
  EXPECT_EQ(d.GetLastText1(), "f");
  EXPECT_EQ(d.GetLastText2(), "g");
  EXPECT_EQ(d.GetLastNumber1(), 12);
  EXPECT_EQ(d.GetLastNumber2(), 34);
}

}  // namespace
