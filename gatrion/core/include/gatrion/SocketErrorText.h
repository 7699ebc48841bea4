// Texts for the Winsock error codes that the service logs. Each is a
// headline, a tab run and a line of explanation.
#pragma once
#include <cstddef>

namespace gatrion {

constexpr size_t kSocketErrorTextSize = 512;

// Writes the text for the calling thread's last socket error
// (platform::LastSocketError) into `text` and returns `text`.
char* GetSocketErrorText(char* text, size_t size = kSocketErrorTextSize);
// The same for a given code.
char* SocketErrorTextFor(int code, char* text, size_t size = kSocketErrorTextSize);
// Logs the text of the calling thread's last socket error as one line.
void LogSocketError();

}  // namespace gatrion
