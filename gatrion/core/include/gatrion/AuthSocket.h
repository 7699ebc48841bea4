// Worker B's billing link. It contacts no billing server: it confirms every
// queued login and re-sync of an account that it does not hold yet, holds
// that account in its time buffer until a logoff for it arrives, and drops a
// login of an account that it already holds (that login stays unanswered).
// A confirmation that cannot be queued (result ring full) is lost, and its
// account is not held.
// Worker B owns the object; it touches nothing of worker A but the billing queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gatrion/BillingQueue.h"
#include "gatrion/TimeBuffer.h"
#include "platform/Socket.h"

namespace gatrion {

constexpr int kTimeBufferCapacity = 100000;
constexpr int kBillingDomainCount = 11;  // domains 0..10

class CAuthSocket {
 public:
  // Loads the billing-domain map from `domainFile` (a local path; see
  // DefaultDomainFile). A missing file gives an empty map.
  CAuthSocket(CBillingQueue& queue, const std::string& domainFile);
  CAuthSocket(const CAuthSocket&) = delete;
  CAuthSocket& operator=(const CAuthSocket&) = delete;

  // "c:/gameserver/koreaserver.ini" under the program's root directory.
  static std::string DefaultDomainFile();

  // Creates the time buffer when there is none; false (logged) when it
  // cannot be allocated.
  bool Init(int capacity = kTimeBufferCapacity);
  // One pass: handles queued requests until the request ring is empty. Stops
  // early, after the current record, when `runFlag` is given and cleared.
  void Process(const std::atomic<uint8_t>* runFlag = nullptr);
  // Sleeps until a request may be waiting or `timeoutMs` passed (-1: no
  // limit); after a pass that handled requests it first looks at the ring
  // for up to 200 µs, and returns at once when a request comes in meanwhile.
  void WaitForRequest(int timeoutMs);

  // Reads "Domain0".."Domain10" of an INI file into the domain map; an
  // address listed under two domains keeps the first. Returns the number of
  // addresses mapped.
  int LoadDomains(const std::string& domainFile);
  // The billing domain of a game-server address (network order), -1 if none.
  int FindDomain(uint32_t address) const;

  const CTimeBuffer* TimeBuffer() const { return m_timeBuffer.get(); }

 private:
  CBillingQueue& m_queue;
  platform::PollSet m_wait;
  std::map<uint32_t, int> m_domains;
  std::unique_ptr<CTimeBuffer> m_timeBuffer;
  bool m_handledLastPass = false;  // the last Process took a request
};

}  // namespace gatrion
