// What the "Union" dialog decides: the union record of one server and union
// code, fetched when the dialog opens, its five places shown as text, a
// guild put into the first empty place or taken out by name, and the record
// sent back by "Broadcast". The window (CDlgUnion) runs it modally.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "mendrel/records/UnionData.h"

namespace mendrel::pages {

// A broadcast the game server refused without a text of the transfer's own.
constexpr const char* kUnionNotStored = "Broadcast failed: the union was not stored.";

class CDlgUnionLogic {
 public:
  CDlgUnionLogic();

  // Called before the dialog runs; the server name is UTF-8.
  void SetTarget(const std::string& server, uint32_t unionCode);
  // Fetches the record. False: the dialog ends at once, as Cancel.
  bool OnInitDialog();
  void OnInsert();
  void OnDelete();
  // True: the record was stored and the dialog ends as OK. A refusal is
  // said (kUnionNotStored where the transfer has no text for it) and the
  // dialog stays open.
  bool OnBroadcast();

  // The read-only text of the five places.
  std::string text;
  // "Broadcast" stores, so it needs an Editor or a Director.
  bool broadcastEnabled = false;

  std::function<bool(const std::string& prompt, std::string& text)> askText;

  const UNIONDATA& Union() const { return m_union; }
  uint32_t UnionCode() const { return m_unionCode; }

 private:
  void BuildText();

  std::string m_server;
  uint32_t m_unionCode = 0;
  UNIONDATA m_union;
};

}  // namespace mendrel::pages
