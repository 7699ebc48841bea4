// The operator tool's data list, read from its "Option.ini": everything the
// library's data list reads, plus game-server entries and options.
//   [GameServerList]  Name:%s\nIP:%s\nGroupKey:%d\nMemberKey:%d\n  name: '_' -> ' '
//   [Option]          Key: %s\nValue: %s\n   (the blanks are optional)
// The tool neither looks folders up by name nor admits addresses, so those
// lookups of the library are not offered here.
//
// Not thread-safe: read at start-up on the user-interface thread.
#pragma once
#include <cstdint>

#include "common/DataList.h"

namespace mendrel {

struct GAMESERVERLIST {
  char name[256];
  char ip[16];  // dotted address text
  int32_t groupKey;
  int32_t memberKey;
};

struct OPTIONLIST {
  char key[256];
  char value[256];
};

class CDataList : public ::CDataList {
 public:
  CDataList();
  ~CDataList() override;

  // The value of the first option whose key equals key exactly, read as a
  // decimal number (0 when it is none); def when the key is absent.
  int FindOption(const char* key, int def);

  FOLDERLIST* FindServerFolder(const char* name) = delete;
  int IsAllow(uint32_t address) = delete;

  CLinkedList m_OptionList;      // OPTIONLIST
  CLinkedList m_GameServerList;  // GAMESERVERLIST

 protected:
  int ReadOtherSection(const std::string& header, common::DataScanner& in) override;
  void DestroyOther() override;
};

}  // namespace mendrel
