// The operator tool's process-wide state: the data list of "Option.ini", the
// game tables, the colour strings, the three fixed clients, the logged-in
// operator's name (the level is kept by the operators' client), the working
// character and guild records, and the two ways out of page logic: the prompt
// (message boxes, status texts, file dialogs, modal waits) and the frame
// (page jumps and private messages, posted). One instance lives as long as
// the program; pages reach it through ToolState(). User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mendrel/client/GameCertifyClient.h"
#include "mendrel/client/GameServerClient.h"
#include "mendrel/client/OperatorClient.h"
#include "mendrel/data/DataList.h"
#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/DlgWait.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/GuildData.h"

namespace mendrel::pages {

// The page jumps of the frame (the Windows message's wParam).
enum PageJumpTarget : int { JUMP_ACCOUNT = 2, JUMP_CHARACTER = 3, JUMP_GUILD = 4 };

// What page logic posts to the main frame; the window gives the real one.
class IToolFrame {
 public:
  virtual ~IToolFrame() = default;
  // Posts a jump to the account, character or guild page: select entry
  // `server` of its server combo box, put `name` (CP949) into its search
  // field, run its search as for a click. Each jump carries its own copy;
  // one posted while a modal dialog is up has no effect.
  virtual void PostPageJump(int target, int32_t server, const std::string& name) = 0;
  // Posts a private message of the tool (number above 2048) to the pages.
  virtual void PostToolMessage(int number, uintptr_t wParam, uintptr_t lParam) = 0;
};

class CToolState {
 public:
  CToolState();
  ~CToolState();
  CToolState(const CToolState&) = delete;
  CToolState& operator=(const CToolState&) = delete;

  CDataList& DataList() { return m_DataList; }
  CTable& Tables() { return m_Table; }
  CStringTable& ColorStrings() { return m_ColorStrings; }
  CGameServerClient& GameServerClient() { return m_GameServerClient; }
  COperatorClient& OperatorClient() { return m_OperatorClient; }
  CGameCertifyClient& GameCertifyClient() { return m_GameCertifyClient; }

  // The level of the logged-in operator (0 while logged out).
  int32_t Level() const { return m_OperatorClient.GetLevel(); }
  // The logged-in operator's name (CP949, at most 15 bytes): the key of every
  // login of the tool at a game server. "" before the first login.
  const char* OperatorName() const { return m_szOperatorName; }
  void SetOperatorName(std::string_view name);

  // The working records the character and guild pages edit, as raw blocks
  // of their record sizes; zero at start-up.
  uint8_t* CharacterRecord() { return m_CharData; }
  uint8_t* GuildRecord() { return m_GuildData; }
  // The same blocks as the records they hold.
  CHARDATA& Character() { return *reinterpret_cast<CHARDATA*>(m_CharData); }
  GUILDDATA& Guild() { return *reinterpret_cast<GUILDDATA*>(m_GuildData); }
  static constexpr uint32_t kCharacterRecordSize = kCharDataSize;  // 10,240
  static constexpr uint32_t kGuildRecordSize = kGuildDataSize;     // 12,570
  void ClearWorkingRecords();

  // The prompt and the frame in use. Without one set, a silent prompt (every
  // message box answered OK, modal waits ticked to their end) and a frame
  // that drops every post.
  IToolPrompt& Prompt();
  IToolFrame& Frame();
  // The caller keeps ownership; null restores the silent one.
  void SetPrompt(IToolPrompt* prompt);
  void SetFrame(IToolFrame* frame);

  // The "Waiting" dialog the fixed clients wait in.
  CDlgWait& WaitDialog() { return m_Wait; }

 private:
  CDataList m_DataList;
  CTable m_Table;
  CStringTable m_ColorStrings;
  CGameServerClient m_GameServerClient;
  COperatorClient m_OperatorClient;
  CGameCertifyClient m_GameCertifyClient;
  char m_szOperatorName[16] = {};
  alignas(8) uint8_t m_CharData[kCharDataSize] = {};
  alignas(8) uint8_t m_GuildData[kGuildDataSize] = {};
  IToolPrompt* m_pPrompt = nullptr;
  IToolFrame* m_pFrame = nullptr;
  CDlgWait m_Wait;
};

static_assert(sizeof(CHARDATA) == CToolState::kCharacterRecordSize);
static_assert(sizeof(GUILDDATA) == CToolState::kGuildRecordSize);

// The tool's state; the one installed by SetToolState, else one of its own.
CToolState& ToolState();
// Installs a state (tests give each their own); null restores the program's.
void SetToolState(CToolState* state);

}  // namespace mendrel::pages
