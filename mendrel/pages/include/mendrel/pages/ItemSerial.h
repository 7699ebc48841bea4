// Item serials from the operators' server: request 139 on the tool's
// operators' client ("!FileCertify"), waiting in the "Waiting" dialog. The
// server issues them to Editors and Directors only. User-interface thread.
#pragma once
#include "mendrel/pages/ItemBuffer.h"

namespace mendrel::pages {

class CToolState;

class COperatorSerialSource : public IItemSerialSource {
 public:
  explicit COperatorSerialSource(CToolState& state) : m_State(state) {}
  bool RequestSerial(ITEM_SERIAL* record) override;

 private:
  CToolState& m_State;
};

}  // namespace mendrel::pages
