/*
 * Sends the caller's record as a serial request and overwrites it with the reply, provided the
 * server list holds an entry named "!FileCertify".
 */
#include "mendrel/pages/ItemSerial.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

bool COperatorSerialSource::RequestSerial(ITEM_SERIAL* record) {
  if (!m_State.DataList().FindServerList("!FileCertify")) return false;
  COperatorClient& client = m_State.OperatorClient();
  if (!client.Request(MSG_ITEM_SERIAL, "", record, sizeof *record, 0)) return false;
  PACKET_HEADER h{};
  std::vector<uint8_t> body;
  if (!client.PopReply(&h, &body)) return false;
  if (h.length == 0 || h.result != 0 || body.empty()) return false;
  // A short reply overwrites just the front of the record; a longer one is cut to the record's
  // size.
  std::memcpy(record, body.data(), std::min(body.size(), sizeof *record));
  return true;
}

}  // namespace mendrel::pages
