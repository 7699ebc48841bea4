/*
 * Cuts the name first, because pthread_setname_np rejects names longer than 15 bytes.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void NameThisThread(const char* name) {
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace platform
