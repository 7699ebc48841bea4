// The name a thread shows in /proc, top and a debugger, so a figure of one
// worker's CPU can be told from another's. Linux keeps 15 bytes of it.
#pragma once

namespace platform {

// Names the calling thread; a longer name is cut to 15 bytes.
void NameThisThread(const char* name);

}  // namespace platform
