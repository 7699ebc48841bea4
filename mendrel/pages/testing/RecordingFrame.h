// A frame for page tests: keeps the page jumps it is asked to post.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages::testing {

class RecordingFrame : public IToolFrame {
 public:
  struct Jump {
    int target;
    int32_t server;
    std::string name;
  };
  std::vector<Jump> jumps;
  void PostPageJump(int target, int32_t server, const std::string& name) override {
    jumps.push_back({target, server, name});
  }
  void PostToolMessage(int, uintptr_t, uintptr_t) override {}
};

}  // namespace mendrel::pages::testing
