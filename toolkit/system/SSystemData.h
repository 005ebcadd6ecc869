// What the plug-in knows about the computer: kernel, processor and monitor layout, and
// whether they meet its requirements.
#pragma once

#include "toolkit/data/datastring.h"

class SSystemData {
 public:
  void getOSInfos() {}
  void getCPUInfos() {}
  void getDisplayInfos() {}
  // Frees what the filling created; called when the shared object is unloaded.
  void Release() {}

  bool Qualifies(bool /*withSSE*/, bool /*withSSE2*/) const { return true; }
  quil::data::datastring<32, char> ErrorMessage(bool /*withSSE*/, bool /*withSSE2*/) const { return {}; }
  quil::data::datastring<32, char> FeatureMessage() const { return {}; }
};

extern SSystemData sd;
