#include "plugin/ProcessObjects.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/gui/SInfo.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/system/SSystemData.h"
#include "toolkit/threading/SIdle.h"

const char* ProcessDisplayName() {
  const char* const name = std::getenv("DISPLAY");
  return name != nullptr ? name : ":0.0";
}

void LoadProcessObjects(bool openDisplay) {
  // Xlib is told about our threads before our first request on any connection.
  XInitThreads();
  dps = openDisplay ? XOpenDisplay(ProcessDisplayName()) : nullptr;
  if (dps != nullptr) {
    quil::gui::InstallConnectionErrorHandler();
    XFlush(dps);
  } else if (openDisplay) {
    std::fputs("Error: XOpenDisplay failed.\n", stderr);
  }
  sd.getOSInfos();
  sd.getCPUInfos();
  sd.getDisplayInfos();
  statdata.AddColours();
}

void UnloadProcessObjects() {
  quil::threading::StopAllToolkitThreads();  // before anything they might use goes
  quil::gui::ReleaseInfoDialog();            // its windows need the display and its fonts
  statdata.Release();
  sd.Release();
  if (dps != nullptr) {
    XSync(dps, False);  // errors of our last requests still reach our handler
    quil::gui::RemoveConnectionErrorHandler();
    XCloseDisplay(dps);
    dps = nullptr;
  }
}
