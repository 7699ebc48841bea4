// Status reports to systemd over the datagram socket named by NOTIFY_SOCKET,
// in place of the service control manager's status calls. A name that starts
// with "@" is in the abstract namespace.
#pragma once
#include <string>

namespace gatrion::service {

// Sends one report ("READY=1", "STOPPING=1", "STATUS=..."). False when
// NOTIFY_SOCKET is not set or the report could not be sent.
bool NotifyServiceManager(const std::string& state);

// True when systemd started this process as a service: it gave us a
// notification socket, or an invocation id while we are its direct child.
bool StartedByServiceManager();

}  // namespace gatrion::service
