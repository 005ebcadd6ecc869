// What the plug-in knows about the computer: kernel, processor and monitor layout, and
// whether they meet its requirements.
#pragma once

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"
#include "toolkit/system/SOperatingSystemData.h"
#include "toolkit/system/SProcessorData.h"

namespace quil::gui {
class SDisplay;
}  // namespace quil::gui

class SSystemData {
 public:
  quil::gui::SDisplay* display;  // the monitor layout, owned; made by getDisplayInfos
  int cpuMHz;
  int cpuCount;
  bool hasSSE;
  bool hasSSE2;
  bool hasMMX;
  bool has3DNow;
  bool osSupported;
  quil::data::datastring<32, char> cpuText;
  quil::data::datastring<32, char> osText;
  quil::system::SOperatingSystemData os;
  quil::system::SProcessorData processor;

  SSystemData();
  ~SSystemData();
  SSystemData(const SSystemData&) = delete;
  SSystemData& operator=(const SSystemData&) = delete;

  // The load-time filling, called once each in this order.
  void getOSInfos();
  void getCPUInfos();
  void getDisplayInfos();
  // Frees what the filling created; called when the shared object is unloaded.
  void Release();

  // Takes over what os and processor hold (the second halves of getOSInfos and
  // getCPUInfos, for readers filled from other texts).
  void TakeOperatingSystemData();
  void TakeProcessorData();

  // A qualifying kernel and MMX; withSSE also asks for SSE, withSSE2 for SSE and SSE2.
  bool Qualifies(bool withSSE, bool withSSE2) const;
  // The report of what is missing, and the report of everything found. Neither is shown.
  quil::data::datastring<32, char> ErrorMessage(bool withSSE, bool withSSE2) const;
  quil::data::datastring<32, char> FeatureMessage() const;

  // The monitor part of FeatureMessage.
  static void AppendDisplayReport(quil::data::datastring<32, char>& report,
                                  const quil::math::geom::Rectangle<int, 2>& bounds, bool estimated,
                                  const quil::math::geom::Rectangle<int, 2>* monitors, int count);
};

extern SSystemData sd;
