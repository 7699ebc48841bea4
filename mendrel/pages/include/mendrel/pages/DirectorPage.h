// What the Director page and its operator editor decide. The page lists the
// operators and the admitted addresses the operators' server keeps, and
// inserts, changes and deletes them through the operators' client (codes 133
// to 138; the server allows them to a Director's session only). Every text
// goes through the tool's prompt. The editor never shows a password (the
// server keeps only hashes), keeps the account of an existing operator as it
// is, and refuses fields that would be cut to another account's name or
// password. User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/client/OperatorProtocol.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

// The operator editor ("Operator Editor"): fields as typed (UTF-8).
class CDlgOperatorLogic {
 public:
  static constexpr const char* kLevelNames[4] = {"Lookie", "Operator", "Editor", "Director"};

  // newOperator 1: the password fields are used; 0: they are disabled and
  // the account cannot be changed.
  CDlgOperatorLogic(CToolState& state, int newOperator);
  int IsNewOperator() const { return m_bNew; }

  std::string account, password, confirmation, userName, descriptor;
  int level = 1;  // 1..4; the combo box's item data

  // Apply: checks the fields; a message box and 0 when the dialog stays
  // (the password fields are cleared when they differ); 1 when it ends.
  int Apply();
  // The record to send: the fields cut to their widths, CP949; the password
  // only for a new operator; the times are the caller's.
  OPERATORINFO Record() const;
  // Wipes the password fields.
  void WipePasswords();

 private:
  CToolState& m_State;
  int m_bNew;
};

class CDirectorPageLogic {
 public:
  static constexpr const char* kDisconnected = "Disconnect. Try login again.";
  static constexpr const char* kNotFound = "Not found data";
  static constexpr const char* kFailed = "Failed.";
  static constexpr const char* kAddressFailed = "Failed!";
  static constexpr size_t kMaxOperators = 9999;
  static constexpr const char* kNotAnAddress =
      "The address is not a whole IP address: four numbers 0 to 255 with dots.";

  // One row of the list view (UTF-8).
  struct Row {
    std::string account, name, level, applyTime, lastTime;
  };
  // Runs the editor modally over the logic; true when it ended with Apply.
  using EditorRunner = std::function<bool(CDlgOperatorLogic& editor)>;

  explicit CDirectorPageLogic(CToolState& state);
  void SetEditorRunner(EditorRunner runner) { m_Runner = std::move(runner); }

  // Each time the page is shown: the operator list, then the address list.
  void OnShow();
  void LoadOperators();  // LoadList
  void LoadAddresses();  // LoadAddr
  // Insert, Edit, Delete of the "Account Info" group; row: the selected one (-1 none).
  void InsertOperator();
  void EditOperator(int row);
  void DeleteOperator(int row);
  // Insert and Delete of the "IP Address denied" group. Insert takes only a
  // whole dotted quad, sent as the address control shows it (no leading
  // zeros); anything else is refused with a message and nothing is sent.
  void InsertAddress(const std::string& typed);
  void DeleteAddress(int line);

  const std::vector<OPERATORINFO>& Operators() const { return m_Operators; }
  const std::vector<std::string>& Addresses() const { return m_Addresses; }
  std::vector<Row> Rows() const;
  // "%y-%m-%d %H:%M" in local time.
  static std::string FormatTime(uint32_t t);
  // Four decimal numbers 0..255 joined by dots, nothing else; *dotted gets
  // them without leading zeros.
  static bool WholeAddress(const std::string& typed, std::string* dotted);

 private:
  int Ask(uint8_t code, const std::string& name, const void* body, int32_t length, PACKET_HEADER* reply,
          std::vector<uint8_t>* replyBody);
  bool Administer(uint8_t code, const std::string& name, const void* body, int32_t length, const char* failText,
                  char* secret = nullptr, size_t secretSize = 0);
  void Say(const char* text);

  CToolState& m_State;
  EditorRunner m_Runner;
  std::vector<OPERATORINFO> m_Operators;
  std::vector<std::string> m_Addresses;
};

}  // namespace mendrel::pages
