/*
 * Turns a socket error number into a two-part text, a headline and an explanation, for the log.
 * The numbers are the Windows ones, so a code in another numbering gets a wrong text or the
 * fallback. LogSocketError supplies a local buffer, GetSocketErrorText fetches the last socket
 * error, and SocketErrorTextFor looks the code up and formats into the buffer. The table is
 * constant and nothing is kept between calls; the caller owns the text. The two functions that
 * fetch the error belong right after the failed socket call, before another call can replace it.
 */
#include "gatrion/SocketErrorText.h"

#include <cstdio>

#include "gatrion/Log.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

// One row of the table. Both strings are literals, so the pointers stay valid for the whole run
// and no row owns memory.
struct ErrorText {
  // Compared for equality from the top down, so a number belongs in one row only: a second row
  // with it would never be reached. The order of the rows has no other effect.
  int code;
  const char* headline;
  // Printed on a second line behind the headline, so it is the first part to be cut when the
  // buffer is short.
  const char* explanation;
};

// Headlines are what operators search the logs for; keep them as they are.
constexpr ErrorText kTexts[] = {
    {6, "Specified event object handle is invalid.",
     "An application attempted to use an event object, but the handle is not valid."},
    {8, "Insufficient memory available.", "The system could not allocate memory for the operation."},
    {87, "One or more parameters are invalid.", "A function was given a parameter that it cannot use."},
    {995, "Overlapped operation aborted.", "An overlapped operation was cancelled because the socket was closed."},
    {996, "Overlapped I/O event object not in signaled state.", "The overlapped operation has not completed yet."},
    {997, "Overlapped operations will complete later.",
     "The overlapped operation was started and will complete later."},
    {10004, "Interrupted function call.", "A blocking operation was interrupted before it completed."},
    {10013, "Permission denied.", "An attempt was made to access a socket in a way its access permissions forbid."},
    {10014, "Bad address.", "The system detected an invalid pointer address in a call argument."},
    {10022, "Invalid argument.", "An invalid argument was supplied, or the socket is in the wrong state for the call."},
    {10024, "Too many open files.", "Too many sockets or files are open in this process."},
    {10035, "Resource temporarily unavailable.",
     "The operation cannot complete at once on a non-blocking socket, or a time-out passed."},
    {10036, "Operation now in progress.", "A blocking operation is currently executing."},
    {10037, "Operation already in progress.", "An operation was attempted on a socket that already has one under way."},
    {10038, "Socket operation on non-socket.", "An operation was attempted on something that is not a socket."},
    {10039, "Destination address required.", "A required address was omitted from an operation on a socket."},
    {10040, "Message too long.", "A message was larger than the internal buffer or another network limit."},
    {10041, "Protocol wrong type for socket.", "The protocol does not support the semantics of the socket type."},
    {10042, "Bad protocol option.", "An unknown, invalid or unsupported option or level was given."},
    {10043, "Protocol not supported.", "The requested protocol has not been configured into the system."},
    {10044, "Socket type not supported.", "The support for the socket type does not exist in this address family."},
    {10045, "Operation not supported.", "The attempted operation is not supported for the type of object referenced."},
    {10046, "Protocol family not supported.", "The protocol family has not been configured into the system."},
    {10047, "Address family not supported by protocol family.",
     "An address incompatible with the requested protocol was used."},
    {10048, "Address already in use.",
     "Only one usage of each socket address (protocol, address, port) is normally permitted."},
    {10049, "Cannot assign requested address.", "The requested address is not valid in its context."},
    {10050, "Network is down.", "A socket operation encountered a dead network."},
    {10051, "Network is unreachable.", "A socket operation was attempted to an unreachable network."},
    {10052, "Network dropped connection on reset.", "The connection was broken by keep-alive activity."},
    {10053, "Software caused connection abort.", "An established connection was aborted by the software in the host."},
    {10054, "Connection reset by peer.", "An existing connection was forcibly closed by the remote host."},
    {10055, "No buffer space available.", "The system lacked buffer space or a queue was full."},
    {10056, "Socket is already connected.", "A connect request was made on an already connected socket."},
    {10057, "Socket is not connected.",
     "A request to send or receive data was refused because the socket is not connected."},
    {10058, "Cannot send after socket shutdown.", "The socket had already been shut down in that direction."},
    {10060, "Connection timed out.", "The connected party did not respond properly after a period of time."},
    {10061, "Connection refused.", "No connection could be made because the target machine actively refused it."},
    {10064, "Host is down.", "A socket operation failed because the destination host was down."},
    {10065, "No route to host.", "A socket operation was attempted to an unreachable host."},
    {10067, "Too many processes.", "The limit on the number of processes using sockets has been reached."},
    {10091, "Network subsystem is unavailable.",
     "The underlying network subsystem is not ready for network communication."},
    {10092, "WINSOCK.DLL version out of range.", "The requested version of the socket support is not provided."},
    {10093, "Successful WSAStartup not yet performed.", "The socket support was not started before the call."},
    {10101, "Graceful shutdown in progress.", "The remote party has initiated a graceful shutdown sequence."},
    {10107, "System call failure.", "A system call that should never fail has failed."},
    {10109, "Class type not found.", "The specified class was not found."},
    {11001, "Host not found.", "No such host is known."},
    {11002, "Non-authoritative host not found.", "A temporary error during host name resolution; try again later."},
    {11003, "This is a non-recoverable error.", "A non-recoverable error occurred during a database lookup."},
    {11004, "Valid name, no data record of requested type.",
     "The requested name is valid, but no data of the requested type was found."},
};

}  // namespace

// Scans the table and returns the buffer it was given, so a call can stand directly as an argument
// of a log call. For 10061 the buffer holds "Connection refused.", a space, three tabs, a line
// break and then the explanation.
char* SocketErrorTextFor(int code, char* text, size_t size) {
  // With no buffer, or one without room even for the terminator, nothing is written; a caller that
  // passes size 0 must not read the result as a string.
  if (!text || size == 0) return text;
  for (const ErrorText& e : kTexts) {
    if (e.code != code) continue;
    // Code 10013 alone gets no tabs before the line break. The text ends without a line break of
    // its own, since the logging caller adds one; snprintf cuts what does not fit and still
    // terminates it.
    std::snprintf(text, size, "%s%s%s", e.headline, code == 10013 ? " \n" : " \t\t\t\n", e.explanation);
    return text;
  }
  // The fallback is Korean for "unknown reason". It is a single line and does not contain the
  // code.
  std::snprintf(text, size, "%s", "알수 없는 이유.");
  return text;
}

char* GetSocketErrorText(char* text, size_t size) {
  return SocketErrorTextFor(platform::LastSocketError(), text, size);
}

void LogSocketError() {
  char text[kSocketErrorTextSize];
  // The text is built while the arguments are evaluated, so the error is read before LogEvent runs
  // and nothing done in there can change it. It is passed through "%s", never as the format
  // itself.
  LogEvent("%s\n", GetSocketErrorText(text));
}

}  // namespace gatrion
