/*
 * Checks how kernel, processor and monitor facts are read, judged against the requirements and
 * turned into report texts. Most cases feed prepared texts or scratch files to the parsers, so the
 * result doesn't depend on the machine; a few read the real kernel, processor and X server.
 * SOperatingSystemData and SProcessorData do the parsing, and SSystemData takes over their results
 * before Qualifies and the message methods use them. The last two cases change process-wide state,
 * first the numeric locale with LOCPATH and then dps, and reset it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SDisplay.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/system/SOperatingSystemData.h"
#include "toolkit/system/SProcessorData.h"
#include "toolkit/system/SSystemData.h"

namespace {

using quil::system::SOperatingSystemData;
using quil::system::SProcessorData;
namespace fs = std::filesystem;

// A scratch folder for kernel and cpuinfo files, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp writes the generated letters into its argument, so the pattern must be a writable
    // array and not a literal.
    char pattern[] = "/tmp/velgate-sysreq-XXXXXX";
    const char* const made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchFolder() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  std::string Dir() const { return path_ + "/"; }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string file = Dir() + name;
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before a caller opens it.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::string path_;
};

TEST(SystemRequirements, KernelReleases) {
  // The release is read as a number and the limit lies above 2.4: 2.5.1 qualifies, 2.4.37 doesn't.
  // Leading blanks are skipped, text without a number fails, and a null release counts as
  // qualifying.
  const struct {
    const char* release;
    bool qualifies;
  } cases[] = {
      {"2.6.18-8.el5\n", true}, {"2.6.22-14", true}, {"3.10.0", true},   {"6.18.44-fc-v3296\n", true},
      {"2.5.1", true},          {"2.4.37", false},   {"2.4", false},     {"2.2.26", false},
      {"1.0", false},           {"garbage", false},  {"  2.6.0", true},  {nullptr, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SOperatingSystemData::ReleaseQualifies(c.release), c.qualifies) << (c.release ? c.release : "(null)");
  }
}

TEST(SystemRequirements, KernelFilesAreReadInOrder) {
  const struct {
    const char* ostype;
    const char* release;  // null: no release file
    bool supported;
  } cases[] = {
      {"Linux\n", "2.6.18-8.el5\n", true},
      {"Linux\n", "2.4.37\n", false},
      {"Linux\n", nullptr, true},  // without a release file the kernel counts as qualifying
      {"Linux\n", "", true},       // an empty read is ignored
  };
  for (const auto& c : cases) {
    const ScratchFolder folder;
    folder.Write("ostype", c.ostype);
    if (c.release != nullptr) folder.Write("osrelease", c.release);
    folder.Write("version", "#1 SMP\n");
    SOperatingSystemData os;
    // The call returns true for an unsupported kernel as well; the verdict is in supported.
    EXPECT_TRUE(os.QueryFeaturesFrom(folder.Dir().c_str()));
    EXPECT_EQ(os.supported, c.supported) << (c.release ? c.release : "(none)");
    // The text joins ostype, osrelease and version in that order, and a missing or empty file adds
    // nothing.
    EXPECT_EQ(std::string(os.text), std::string(c.ostype) + (c.release ? c.release : "") + "#1 SMP\n");
  }
}

TEST(SystemRequirements, KernelTextLimits) {
  const ScratchFolder folder;
  folder.Write("ostype", std::string(4096, 'x'));  // exactly one full read: ignored
  folder.Write("osrelease", "2.6.32\n");
  folder.Write("version", std::string(300, 'v'));  // cut to fit 255 characters in all
  SOperatingSystemData os;
  os.QueryFeaturesFrom(folder.Dir().c_str());
  const std::string text(os.text);
  // The 7 characters of the release line leave room for 248 of the 300 letters v, 255 in all; the
  // 4096 letters x are absent.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 7), "2.6.32\n");
  EXPECT_TRUE(os.supported);

  SOperatingSystemData missing;
  missing.QueryFeaturesFrom((folder.Dir() + "absent/").c_str());
  EXPECT_TRUE(missing.supported);
  EXPECT_STREQ(missing.text, "");
}

TEST(SystemRequirements, ThisMachinesKernel) {
  SOperatingSystemData os;
  EXPECT_TRUE(os.QueryFeatures());
  EXPECT_TRUE(os.supported);
  EXPECT_EQ(std::string(os.text).rfind("Linux\n", 0), 0u) << os.text;
}

constexpr const char* kPentium4 =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 15\n"
    "model name\t: Intel(R) Pentium(R) 4 CPU 3.00GHz\n"
    "cpu MHz\t\t: 800.006\n"
    "cpu cores\t: 2\n"
    "flags\t\t: fpu tsc mmx fxsr sse sse2 ht\n";

struct CpuCase {
  const char* name;
  std::string text;
  const char* vendor;
  std::string model;
  int mhz;
  unsigned int features;
  int count;  // -1: the online processor count
};

TEST(SystemRequirements, CpuInfoTexts) {
  const unsigned int mmx = SProcessorData::kFeatureMMX;
  const unsigned int sse = SProcessorData::kFeatureSSE;
  const unsigned int sse2 = SProcessorData::kFeatureSSE2;
  const unsigned int now = SProcessorData::kFeature3DNow;
  // The count is the number on the processor line if that isn't 0, even beside a cores line: 3
  // with 8 cores gives 3. Number 0 falls back to the cores line, and without one to the online
  // count. SSE2 in the flags also sets SSE, halves round to the even number (800.5 to 800, 801.5
  // to 802), and the model is cut at 255 characters.
  const CpuCase cases[] = {
      {"pentium 4 with a cores line", kPentium4, "GenuineIntel", "Intel(R) Pentium(R) 4 CPU 3.00GHz", 800,
       mmx | sse | sse2, 2},
      {"no mmx", "processor : 1\nflags : fpu sse\n", "", "", 0, sse, 1},
      {"sse2 without sse word", "processor : 1\nflags : mmx sse2\n", "", "", 0, mmx | sse | sse2, 1},
      {"half to even down", "processor : 1\ncpu MHz : 800.5\n", "", "", 800, 0, 1},
      {"half to even up", "processor : 1\ncpu MHz : 801.5\n", "", "", 802, 0, 1},
      {"rounds to nearest", "processor : 1\ncpu MHz : 2599.998\n", "", "", 2600, 0, 1},
      {"no cores line", "processor\t: 0\nvendor_id\t: AuthenticAMD\nflags : mmx 3dnow\n", "AuthenticAMD", "", 0,
       mmx | now, -1},
      {"first entry numbered 3", "processor : 3\ncpu cores : 8\n", "", "", 0, 0, 3},
      {"no processor line", "vendor_id : X\n", "X", "", 0, 0, 0},
      {"empty model value", "model name\t:\nflags : mmx\nprocessor : 1\n", "", "", 0, mmx, 1},
      {"model at the end of the text", "processor : 1\nmodel name : Last", "", "Last", 0, 0, 1},
      {"long model cut", "processor : 1\nmodel name : " + std::string(300, 'm') + "\n", "", std::string(255, 'm'), 0,
       0, 1},
  };
  for (const CpuCase& c : cases) {
    SCOPED_TRACE(c.name);
    SProcessorData p;
    EXPECT_TRUE(p.ParseCpuInfo(c.text.c_str()));
    EXPECT_STREQ(p.vendor, c.vendor);
    EXPECT_EQ(std::string(p.model), c.model);
    EXPECT_EQ(p.mhz, c.mhz);
    EXPECT_EQ(p.features, c.features);
    EXPECT_EQ(p.count, c.count < 0 ? SProcessorData::OnlineProcessorCount() : c.count);
  }
  EXPECT_GE(SProcessorData::OnlineProcessorCount(), 1);
}

TEST(SystemRequirements, HyperThreadingCountFromCpuid) {
  // Bit 28 of edx announces hyper-threading, bits 8 to 11 of eax hold the family and bits 16 to 23
  // of ebx the logical processor count. So 0x00000f29 is family 15 and 0x00020800 means 2; a count
  // of 1, family 6 or a missing bit gives 0.
  const unsigned int ht = 1u << 28;
  const struct {
    unsigned int eax, ebx, edx;
    int expected;
  } cases[] = {
      {0x00000f29, 0x00020800, ht | 1, 2},  // family 15 with two logical processors
      {0x00000f29, 0x00080800, ht | 1, 8},
      {0x00000f29, 0x00010800, ht | 1, 0},  // one logical processor
      {0x00000f29, 0x00020800, 1, 0},       // no hyper-threading bit
      {0x00000f29, 0x00020800, 0, 0},       // no feature bits at all
      {0x000906a3, 0x00020800, ht | 1, 0},  // family 6
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SProcessorData::HyperThreadingCount(c.eax, c.ebx, c.edx), c.expected) << std::hex << c.eax;
  }
}

TEST(SystemRequirements, CpuInfoFileErrors) {
  const ScratchFolder folder;
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {folder.Dir() + "absent", "Error: Reading /proc/cpuinfo failed (not found)."},
      {folder.Write("empty", ""), "Error: Reading /proc/cpuinfo failed (no data)."},
  };
  for (const auto& c : cases) {
    SProcessorData p;
    // Stale values, so that a failed read has to reset them as well as return false.
    p.features = 7;
    p.mhz = 5;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.QueryRegistryFrom(c.path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(p.features, 0u);
    EXPECT_EQ(p.mhz, 0);
  }

  // Only the first 2048 bytes count: flags further on are not seen.
  SProcessorData p;
  // The first line takes 14 bytes and the filler 2100, so the flags line starts after byte 2114,
  // beyond the limit; the read itself still succeeds.
  EXPECT_TRUE(p.QueryRegistryFrom(
      folder.Write("long", "processor : 1\n" + std::string(2100, '#') + "\nflags : mmx\n").c_str()));
  EXPECT_EQ(p.features, 0u);
}

TEST(SystemRequirements, ThisMachinesProcessor) {
  SSystemData system;
  system.getOSInfos();
  system.getCPUInfos();
  EXPECT_TRUE(system.hasMMX);
  EXPECT_TRUE(system.Qualifies(false, false));
  EXPECT_GE(system.cpuCount, 1);
  EXPECT_EQ(std::string(system.cpuText.Text()).rfind("CPU Type: ", 0), 0u);
}

static SSystemData& Filled(SSystemData& system, const char* release, const std::string& cpuinfo) {
  const ScratchFolder folder;
  folder.Write("ostype", "Linux\n");
  folder.Write("osrelease", release);
  system.os.QueryFeaturesFrom(folder.Dir().c_str());
  // Each Take call must come after its parse: it carries what was found into the fields of system
  // that Qualifies and the messages use.
  system.TakeOperatingSystemData();
  system.processor.ParseCpuInfo(cpuinfo.c_str());
  system.TakeProcessorData();
  return system;
}

TEST(SystemRequirements, QualifiesAndTheCpuText) {
  // The arguments ask for SSE and SSE2 in that order. A kernel below the limit or a processor
  // without MMX fails whatever is asked.
  const struct {
    const char* release;
    const char* flags;
    bool plain, withSSE, withSSE2;
  } cases[] = {
      {"2.6.18-8.el5\n", "mmx sse sse2", true, true, true},
      {"2.6.18-8.el5\n", "mmx sse", true, true, false},
      {"2.6.18-8.el5\n", "mmx", true, false, false},
      {"2.6.18-8.el5\n", "fpu sse", false, false, false},  // no mmx
      {"2.4.37\n", "mmx sse sse2", false, false, false},
  };
  for (const auto& c : cases) {
    SSystemData system;
    Filled(system, c.release, std::string("processor : 2\nflags : ") + c.flags + "\n");
    EXPECT_EQ(system.Qualifies(false, false), c.plain) << c.release << c.flags;
    EXPECT_EQ(system.Qualifies(true, false), c.withSSE) << c.release << c.flags;
    EXPECT_EQ(system.Qualifies(false, true), c.withSSE2) << c.release << c.flags;
    EXPECT_EQ(system.Qualifies(true, true), c.withSSE2) << c.release << c.flags;
  }

  SSystemData system;
  Filled(system, "3.10.0\n", "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu MHz : 1800.4\ncpu cores : 4\n");
  // The model line is absent, so its value is empty, and the count of 4 comes from the cores line
  // because the processor number is 0.
  EXPECT_STREQ(system.cpuText.Text(), "CPU Type: AuthenticAMD\nCPU Model: \nCPU Count: 4");
  EXPECT_EQ(system.cpuMHz, 1800);
  EXPECT_EQ(system.cpuCount, 4);
  EXPECT_STREQ(system.osText.Text(), "Linux\n3.10.0\n");
  EXPECT_TRUE(system.osSupported);
}

TEST(SystemRequirements, ErrorMessageText) {
  const std::string rule(40, '=');
  const std::string head = rule + "\n\nE R R O R\n\nThis Computer doesn't meet\nthe following necessary reqs\n" +
                           "to operate this software:\n";
  SSystemData old;
  Filled(old, "2.4.37\n", "processor : 1\nflags : fpu\n");
  // The kernel text appears only because the kernel fails. SSE and SSE2 are listed when asked for
  // and missing, MMX whenever missing.
  EXPECT_EQ(std::string(old.ErrorMessage(true, true).Text()),
            head + "Linux\n2.4.37\n\n" + "\nMMX: not available.\nSSE: not available.\nSSE2: not available.\n" + rule +
                "\n");
  EXPECT_EQ(std::string(old.ErrorMessage(false, false).Text()),
            head + "Linux\n2.4.37\n\n" + "\nMMX: not available.\n" + rule + "\n");

  SSystemData recent;
  Filled(recent, "2.6.18\n", "processor : 1\nflags : mmx sse\n");
  EXPECT_EQ(std::string(recent.ErrorMessage(true, true).Text()),
            head + "\n" + "\nSSE2: not available.\n" + rule + "\n");
}

TEST(SystemRequirements, FeatureMessageText) {
  const std::string rule(40, '=');
  SSystemData system;
  Filled(system, "2.6.18\n", "processor : 1\nvendor_id : GenuineIntel\nmodel name : P4\nflags : mmx sse\n");
  // getDisplayInfos wasn't called, so the size prints as 0 x 0 and no display lines follow.
  EXPECT_EQ(std::string(system.FeatureMessage().Text()),
            rule + "\n\nS Y S T E M\n\n" + rule + "\nLinux\n2.6.18\n" + "\n---------------------------------------\n" +
                "CPU Type: GenuineIntel\nCPU Model: P4\nCPU Count: 1" +
                "\n[ MMX: available ]\n[ SSE: available ]\n[ SSE2: not available ]" + "Screensize: 0 x 0\n" + rule +
                "\n");
}

TEST(SystemRequirements, DisplayReport) {
  using Rect = quil::math::geom::Rectangle<int, 2>;
  // Rectangles hold edges, not sizes: {1280, 0, 3200, 1080} is 3200 - 1280 = 1920 wide and starts
  // at X=1280.
  const Rect monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
  quil::data::datastring<32, char> found;
  SSystemData::AppendDisplayReport(found, {0, 0, 3200, 1080}, false, monitors, 2);
  EXPECT_STREQ(found.Text(),
               "Screensize: 3200 x 1080\nDisplay 1: 1280 x 1024 @ [X=0, Y=0]\nDisplay 2: 1920 x 1080 @ [X=1280, Y=0]");
  quil::data::datastring<32, char> estimated;
  const Rect halves[] = {{0, 0, 1600, 900}, {1600, 0, 3200, 900}};
  // The flag adds one line that marks the layout as estimated; the rectangles print as before.
  SSystemData::AppendDisplayReport(estimated, {0, 0, 3200, 900}, true, halves, 2);
  EXPECT_STREQ(estimated.Text(),
               "Screensize: 3200 x 900\nestimation (due to lack of information): \nDisplay 1: 1600 x 900 @ [X=0, Y=0]"
               "\nDisplay 2: 1600 x 900 @ [X=1600, Y=0]");
}

// Hosts often switch the process to the user's locale; a decimal comma there must not make
// "2.6" read as 2 or "800.5" as 800.
TEST(SystemRequirements, NumbersIgnoreTheProcessLocale) {
  const ScratchFolder folder;
  const std::string command = "localedef -i de_DE -f UTF-8 " + folder.Dir() + "de_DE.UTF-8 >/dev/null 2>&1";
  // scripts/setup.sh installs the locale sources (package locales).
  ASSERT_EQ(std::system(command.c_str()), 0) << "cannot build a decimal-comma locale: " << command;
  const char* const previousPath = std::getenv("LOCPATH");
  // Copied into a string because setenv may invalidate the pointer from getenv; afterwards the
  // pointer serves only as a null test.
  const std::string savedPath = previousPath != nullptr ? previousPath : "";
  setenv("LOCPATH", folder.Dir().c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    // FAIL leaves the function at once, so LOCPATH is put back before it.
    previousPath != nullptr ? setenv("LOCPATH", savedPath.c_str(), 1) : unsetenv("LOCPATH");
    FAIL() << "the decimal-comma locale built in " << folder.Dir() << " does not load";
  }
  // With a decimal comma strtod stops at the point and yields 2. Without this check, a locale that
  // had no effect would let the following checks pass for nothing.
  EXPECT_EQ(std::strtod("2.6", nullptr), 2.0);  // the locale is in force
  EXPECT_TRUE(SOperatingSystemData::ReleaseQualifies("2.6.18"));
  SProcessorData p;
  p.ParseCpuInfo("processor : 1\ncpu MHz : 801.5\n");
  EXPECT_EQ(p.mhz, 802);
  std::setlocale(LC_NUMERIC, "C");
  previousPath != nullptr ? setenv("LOCPATH", savedPath.c_str(), 1) : unsetenv("LOCPATH");
}

}  // namespace

namespace {

// The monitor layout comes from the real X server that the test process shares.
TEST(SystemRequirements, DisplayInfosFromTheXServer) {
  Display* const server = velgate::testing::SharedTestDisplay();
  ASSERT_NE(server, nullptr);
  Display* const previous = dps;
  dps = server;
  {
    // The inner scope destroys system while dps still points to the server it was filled from.
    SSystemData system;
    system.getDisplayInfos();
    ASSERT_NE(system.display, nullptr);
    const quil::gui::SDisplay* const first = system.display;
    system.getDisplayInfos();  // a second call keeps the layout it has
    EXPECT_EQ(system.display, first);
    // While system holds a layout, the process-wide accessor hands out that same object.
    EXPECT_EQ(&quil::gui::ProcessDisplayLayout(), first);
    ASSERT_GE(system.display->count, 1);
    EXPECT_EQ(system.display->bounds.Width(), 1280);
    EXPECT_EQ(system.display->bounds.Height(), 1024);
    const std::string report = system.FeatureMessage().Text();
    EXPECT_NE(report.find("Screensize: 1280 x 1024"), std::string::npos) << report;
    EXPECT_NE(report.find("\nDisplay 1: "), std::string::npos) << report;
    system.Release();
    // Release drops the layout, so the accessor must answer with another one that still has at
    // least one monitor.
    EXPECT_EQ(system.display, nullptr);
    EXPECT_GE(quil::gui::ProcessDisplayLayout().count, 1);  // not the freed layout (ASan checks)
  }
  dps = previous;
}

}  // namespace
