// For tests of the stand-in program: a one-shot question to its data server.
// The program itself is started through testsupport (StandinGame).
#pragma once
#include <cstdint>
#include <vector>

namespace testpeers {

// Connects to 127.0.0.1:port, logs in as "gm01" and sends one request without
// payload keyed by the name; the 64-byte header of the reply to that request
// (the login's answer skipped), empty when it did not come.
std::vector<uint8_t> AskDataServer(uint16_t port, uint8_t command, const char* key);

}  // namespace testpeers
