// Keys of one INI section that are a prefix and a number, as "IP%d" writes
// them ("IP7", never "IP07"), within [low, high]. Walking the keys that exist
// instead of every number up to a count read from the file keeps a count of
// two billion from stalling the start-up.
#pragma once
#include <string_view>
#include <vector>

#include "platform/Profile.h"

namespace gatrion {

std::vector<int> NumberedKeys(const platform::CProfile::Section& section, std::string_view prefix, long long low,
                              long long high);
const platform::CProfile::Section* FindSection(const platform::CProfile& ini, std::string_view name);

}  // namespace gatrion
