// Looking up the features a host hands to instantiate.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

// The feature's data, or null when the host did not give it (or gave it with null data).
inline void* FindLv2Feature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  }
  return nullptr;
}
