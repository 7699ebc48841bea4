#include "gatrion/AuthSocket.h"

#include <cstdio>
#include <new>

#include "NumberedKeys.h"
#include "gatrion/Log.h"
#include "gatrion/SpscRing.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "platform/Time.h"

namespace gatrion {
namespace {
constexpr int kResultBatch = 64;
}  // namespace

CAuthSocket::CAuthSocket(CBillingQueue& queue, const std::string& domainFile) : m_queue(queue) {
  LoadDomains(domainFile);
}

std::string CAuthSocket::DefaultDomainFile() { return platform::ToLocalPath("c:/gameserver/koreaserver.ini"); }

int CAuthSocket::LoadDomains(const std::string& domainFile) {
  m_domains.clear();
  platform::CProfile ini;
  if (domainFile.empty() || !ini.Load(domainFile)) return 0;
  if (ini.BadLines() > 0) LogEvent("%s: %d lines could not be read\n", domainFile.c_str(), ini.BadLines());
  for (int d = 0; d < kBillingDomainCount; ++d) {
    char section[32];
    std::snprintf(section, sizeof section, "Domain%d", d);
    const platform::CProfile::Section* sec = FindSection(ini, section);
    if (!sec) continue;
    int count = ini.GetInt(section, "Count", 0);
    for (int j : NumberedKeys(*sec, "Server", 0, static_cast<long long>(count) - 1)) {
      char key[32];
      std::snprintf(key, sizeof key, "Server%d", j);
      const std::string* value = ini.Find(section, key);
      if (!value || value->empty()) continue;
      // GetPrivateProfileString into a buffer of 100 characters.
      std::string text = value->substr(0, 99);
      uint32_t address = platform::InetAddr(text.c_str());
      if (address == platform::kInaddrNone && text != "255.255.255.255")
        LogEvent("%s: [%s] %s=%s is not an IPv4 address\n", domainFile.c_str(), section, key, text.c_str());
      m_domains.emplace(address, d);
    }
  }
  return static_cast<int>(m_domains.size());
}

int CAuthSocket::FindDomain(uint32_t address) const {
  auto it = m_domains.find(address);
  return it == m_domains.end() ? -1 : it->second;
}

bool CAuthSocket::Init(int capacity) {
  if (m_timeBuffer) return true;
  m_timeBuffer.reset(new (std::nothrow) CTimeBuffer);
  if (!m_timeBuffer || !m_timeBuffer->Init(capacity)) {
    m_timeBuffer.reset();
    LogEvent("No Memory In TimeBuffer Init ");
    return false;
  }
  return true;
}

void CAuthSocket::Process(const std::atomic<uint8_t>* runFlag) {
  BILLING_RECORD record;
  uint32_t address = 0;
  int sinceAnnounce = 0;
  m_handledLastPass = false;
  while (m_queue.PopRequest(record, address)) {
    m_handledLastPass = true;
    LogSource from(LogSourceKind::kAddress, address);
    // Worker A hears of its confirmations once per batch; a long run of
    // requests still hands them over as it goes.
    if (++sinceAnnounce == kResultBatch) {
      m_queue.AnnounceResults();
      sinceAnnounce = 0;
    }
    switch (record.Type()) {
      case kTypeLogin:
      case kTypeReSync: {
        BILLING_RECORD held;
        uint32_t heldAddress;
        if (m_timeBuffer && m_timeBuffer->Find(FieldName(record.Account()), held, heldAddress)) break;
        bool kept = m_timeBuffer && m_timeBuffer->Insert(record, address);
        // A confirmation that finds the result ring full is lost; holding its
        // account would drop every later login of it unanswered, since no
        // logoff for a login that was never confirmed ever comes.
        if (!m_queue.PushResult(record, address) && kept) m_timeBuffer->Remove(record);
        break;
      }
      case kTypeLogoff: {
        BILLING_RECORD held;
        uint32_t heldAddress;
        if (m_timeBuffer && m_timeBuffer->Find(FieldName(record.Account()), held, heldAddress)) {
          m_timeBuffer->Remove(record);
        } else if (FindDomain(address) < 0) {
          DebugOutput("허가되지 않은 IP에서 데이터가 오다니... %d\n", static_cast<int32_t>(address));
        }
        break;
      }
      default: break;
    }
    if (runFlag && !runFlag->load(std::memory_order_acquire)) break;
  }
  m_queue.AnnounceResults();
  EndLogPass();
}

void CAuthSocket::WaitForRequest(int timeoutMs) {
  if (m_wait.Size() == 0) m_wait.Add(m_queue.RequestWakeFd(), platform::PollSet::kRead);
  // Only after work: a pass that found nothing (the idle time-out) sleeps at once.
  if (timeoutMs != 0 && m_handledLastPass && LookBeforeSleeping([this] { return m_queue.RequestWaiting(); })) return;
  if (timeoutMs != 0 && !m_queue.RequestConsumerMaySleep()) return;  // a request came in meanwhile
  int ready = m_wait.Wait(timeoutMs);
  m_queue.RequestConsumerAwake();
  if (ready > 0) m_queue.DrainRequestWake();
}

}  // namespace gatrion
