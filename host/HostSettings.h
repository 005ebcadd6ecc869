// What the host tells a plug-in: its identity, version, audio settings and the answers a test
// may change.
#pragma once

#include <string>

#include "plugin/vst/aeffect.h"

struct HostSettings {
  std::string product = "velgate-host";
  std::string vendor = "Velgate";
  VstIntPtr vendorVersion = 100;
  VstIntPtr hostVersion = 2400;  // the VST version the host speaks; 0 makes plug-ins refuse
  double sampleRate = 44100.0;
  int blockSize = 256;
  bool canSizeWindow = true;
  bool trace = false;  // print every request between host and plug-in on standard error
  // A callback that comes on a thread other than the host's waits until the host's thread
  // answers it, as hosts that hand such calls to their GUI thread do.
  bool blockingCalls = false;
  bool logCalls = false;  // keep every callback with its thread, for the command to print
};
