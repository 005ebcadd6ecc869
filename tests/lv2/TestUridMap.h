// A host's URID map, for the LV2 tests and benchmarks: each URI its own number from 1 on,
// the same number every time it is asked again.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace velgate::testing {

class TestUridMap {
 public:
  TestUridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
      auto& ids = static_cast<TestUridMap*>(h)->ids_;
      const auto found = ids.find(uri);
      if (found != ids.end()) return found->second;
      const auto id = static_cast<LV2_URID>(ids.size() + 1);
      ids.emplace(uri, id);
      return id;
    };
  }
  LV2_URID Map(const char* uri) { return map_.map(map_.handle, uri); }
  LV2_URID_Map* Feature() { return &map_; }

 private:
  LV2_URID_Map map_{};
  std::map<std::string, LV2_URID> ids_;
};

}  // namespace velgate::testing
