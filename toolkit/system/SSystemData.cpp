/*
 * Collects kernel, processor and monitor facts in the global sd and turns them into a yes or no
 * answer and two text reports. getOSInfos and getCPUInfos let a reader fill itself, then copy its
 * results through the Take methods; Qualifies and the reports work from those copies, so a change
 * in a reader shows only after the next Take call. getDisplayInfos creates the layout that
 * FeatureMessage describes, and Release drops it and clears the texts.
 */
#include "toolkit/system/SSystemData.h"

#include "toolkit/gui/SDisplay.h"

using quil::data::datastring;
using quil::math::geom::Rectangle;
using quil::system::SProcessorData;

// Constructed before the shared object's load sequence fills it (that sequence is an
// ordinary static object, which runs after every object with an init priority).
SSystemData sd __attribute__((init_priority(1000)));

static constexpr const char* kRule = "========================================";

SSystemData::SSystemData()
    : display(nullptr), cpuMHz(0), cpuCount(0), hasSSE(false), hasSSE2(false), hasMMX(false), has3DNow(false),
      osSupported(false) {}

// Release sets display to null, so an earlier explicit call does not lead to a second delete here.
SSystemData::~SSystemData() { Release(); }

void SSystemData::getOSInfos() {
  os.QueryFeatures();
  TakeOperatingSystemData();
}

void SSystemData::TakeOperatingSystemData() {
  osText = os.text;
  osSupported = os.supported;
}

void SSystemData::getCPUInfos() {
  processor.QueryRegistry();  // a failed read leaves every extension flag false
  TakeProcessorData();
}

void SSystemData::TakeProcessorData() {
  cpuMHz = processor.mhz;
  cpuCount = processor.count;
  // Assignment starts the text afresh, so repeated calls do not pile up descriptions.
  cpuText = "CPU Type: ";
  cpuText.Append(processor.vendor).Append("\nCPU Model: ").Append(processor.model);
  cpuText.Append("\nCPU Count: ").Append(16, "%i", cpuCount);
  // Each flag tests one bit: features of 3 is 1 | 2, which turns on MMX and SSE and leaves SSE2
  // and 3DNow off.
  hasSSE = (processor.features & SProcessorData::kFeatureSSE) != 0;
  hasSSE2 = (processor.features & SProcessorData::kFeatureSSE2) != 0;
  hasMMX = (processor.features & SProcessorData::kFeatureMMX) != 0;
  has3DNow = (processor.features & SProcessorData::kFeature3DNow) != 0;
}

void SSystemData::getDisplayInfos() {
  // An existing layout is kept as it is; monitors are queried again only after Release has dropped
  // it.
  if (display != nullptr) return;
  display = new quil::gui::SDisplay();
  display->AllMonitorRects();
  quil::gui::SetProcessDisplayLayout(display);  // the toolkit centres windows on it
}

void SSystemData::Release() {
  if (display != nullptr) {
    // The process-wide pointer is withdrawn before the delete, so it does not refer to a destroyed
    // layout.
    quil::gui::SetProcessDisplayLayout(nullptr);
    delete display;
    display = nullptr;
  }
  cpuText.Clear(true);
  osText.Clear(true);
}

bool SSystemData::Qualifies(bool withSSE, bool withSSE2) const {
  // The strictest request is tested first, so withSSE2 demands SSE as well, even when withSSE is
  // false.
  if (withSSE2) return osSupported && hasMMX && hasSSE && hasSSE2;
  if (withSSE) return osSupported && hasMMX && hasSSE;
  return osSupported && hasMMX;
}

datastring<32, char> SSystemData::ErrorMessage(bool withSSE, bool withSSE2) const {
  datastring<32, char> report;
  report.Append(kRule).Append('\n');
  report.Append("\nE R R O R\n\n");
  report.Append("This Computer doesn't meet\n").Append("the following necessary reqs\n");
  report.Append("to operate this software:\n");
  if (!osSupported) report.Append(osText.Text());
  report.Append('\n');
  // MMX is reported whatever the arguments, because every branch of Qualifies needs it; the SSE
  // lines depend on what was asked for.
  if (!hasMMX) report.Append("\nMMX: not available.");
  if (withSSE && !hasSSE) report.Append("\nSSE: not available.");
  if (withSSE2 && !hasSSE2) report.Append("\nSSE2: not available.");
  report.Append('\n').Append(kRule).Append('\n');
  return report;
}

// Adds one bracketed line, such as "[ SSE: available ]". The line feed comes first, so the text
// before it needs none at its end.
static void AppendExtension(datastring<32, char>& report, const char* name, bool available) {
  report.Append("\n[ ").Append(name).Append(available ? ": available ]" : ": not available ]");
}

void SSystemData::AppendDisplayReport(datastring<32, char>& report, const Rectangle<int, 2>& bounds, bool estimated,
                                      const Rectangle<int, 2>* monitors, int count) {
  report.Append(48, "Screensize: %i x %i", bounds.Width(), bounds.Height());
  if (estimated) report.Append("\nestimation (due to lack of information): ");
  // Without a monitor list the report ends after the overall size.
  if (monitors == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const Rectangle<int, 2>& m = monitors[i];
    // Numbering starts at 1: a second monitor with left 1920, top 0, right 3840 and bottom 1080
    // reads "Display 2: 1920 x 1080 @ [X=1920, Y=0]".
    report.Append(96, "\nDisplay %i: %i x %i @ [X=%i, Y=%i]", i + 1, m.Width(), m.Height(), m.left, m.top);
  }
}

datastring<32, char> SSystemData::FeatureMessage() const {
  datastring<32, char> report;
  report.Append(kRule).Append('\n');
  report.Append("\nS Y S T E M\n\n");
  report.Append(kRule).Append('\n');
  report.Append(osText.Text());
  report.Append("\n---------------------------------------\n");
  report.Append(cpuText.Text());
  AppendExtension(report, "MMX", hasMMX);
  AppendExtension(report, "SSE", hasSSE);
  AppendExtension(report, "SSE2", hasSSE2);
  if (display != nullptr) {
    AppendDisplayReport(report, display->bounds, display->estimated, display->monitors.data(),
                        static_cast<int>(display->monitors.size()));
  } else {
    // With no layout, before getDisplayInfos or after Release, the empty rectangle still produces
    // a size line, "Screensize: 0 x 0".
    AppendDisplayReport(report, Rectangle<int, 2>{}, false, nullptr, 0);
  }
  report.Append('\n').Append(kRule).Append('\n');
  return report;
}
