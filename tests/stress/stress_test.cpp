// What hosts do to a plug-in over a long session, through its real binary interface (the
// shared object loaded with dlopen): the editor opened and closed again and again, the
// plug-in closed with its editor open, the shared object unloaded while the idle thread ran.
// Afterwards nothing of it may be left behind: no windows, pixmaps or GCs of its connection
// beyond what one open left, no threads, no X clients, and memory within a small bound.
//
// The counts are small by default; VELGATE_STRESS=full runs the long ones (see the README).
#include <gtest/gtest.h>
// Xlib after gtest: its macros clash with gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iostream>
#include <thread>
#include <vector>

#include "plugin/vst/aeffect.h"
#include "tests/support/ServerResources.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their shadow memory and quarantine make RSS meaningless
#else
constexpr bool kSanitized = false;
#endif

bool Full() {
  const char* const v = std::getenv("VELGATE_STRESS");
  return v != nullptr && std::strcmp(v, "full") == 0;
}
int Count(int small, int full) { return Full() ? full : small; }

// Whether an emulator runs this program: qemu-user tells a 32-bit x86 program it runs on
// i686, where a 64-bit kernel running it natively says x86_64.
bool Emulated() {
#if defined(__i386__)
  utsname machine{};
  return uname(&machine) == 0 && std::strcmp(machine.machine, "x86_64") != 0;
#else
  return false;
#endif
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), "velgate stress host"); return 1;
    case audioMasterCanDo: return std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? 1 : 0;
    case audioMasterSizeWindow: return 1;
    default: return 0;
  }
}

// The shared object, loaded as hosts load it.
class Module {
 public:
  Module() {
    handle_ = dlopen(VELGATE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) entry_ = reinterpret_cast<Entry>(dlsym(handle_, "VSTPluginMain"));
  }
  ~Module() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  bool Loaded() const { return entry_ != nullptr; }
  AEffect* Create() const { return entry_(&HostCallback); }

 private:
  using Entry = AEffect* (*)(audioMasterCallback);
  void* handle_ = nullptr;
  Entry entry_ = nullptr;
};

VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
  return e->dispatcher(e, opcode, 0, value, ptr, 0.0f);
}

int ThreadCount() {
  int count = 0;
  if (DIR* const dir = opendir("/proc/self/task")) {
    while (const dirent* const entry = readdir(dir)) count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

// The program's resident memory. An emulator (the 32-bit build under qemu-user) counts its
// own in the kernel's figure, translated code that grows with every load of the shared
// object among it; there the pages resident in the program's own mappings, which it lists
// as the program's /proc/self/maps, are counted instead.
long ResidentKb() {
  const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
  long resident = 0;
  if (!Emulated()) {
    long pages = 0;
    if (std::FILE* const f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return resident * pageKb;
  }
  std::FILE* const maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return 0;
  std::vector<unsigned char> inCore;
  unsigned long start = 0, end = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    if (std::sscanf(line, "%lx-%lx", &start, &end) != 2 || end <= start) continue;
    const std::size_t pages = (end - start) / sysconf(_SC_PAGESIZE);
    inCore.assign(pages, 0);
    if (mincore(reinterpret_cast<void*>(start), end - start, inCore.data()) != 0) continue;
    for (const unsigned char page : inCore) resident += page & 1;
  }
  std::fclose(maps);
  return resident * pageKb;
}

class Stress : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    host_ = SharedTestDisplay();
    ASSERT_NE(host_, nullptr) << "no Xvfb";
    int event = 0, error = 0;
    ASSERT_TRUE(XResQueryExtension(host_, &event, &error)) << "the server has no X-Resource extension";
    const int screen = DefaultScreen(host_);
    window_ = XCreateSimpleWindow(host_, RootWindow(host_, screen), 0, 0, 562, 636, 0, 0, 0);
    XMapWindow(host_, window_);
    XSync(host_, False);
    ::testing::internal::CaptureStderr();  // the plug-in reports X errors there
    capturing_ = true;
  }
  void TearDown() override {
    if (host_ != nullptr && window_ != 0) XDestroyWindow(host_, window_);
    if (host_ != nullptr) XSync(host_, False);
    if (!capturing_) return;  // the set-up stopped before the capture began
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("XError"), std::string::npos) << said;
  }
  bool Forwarding() const { return std::strcmp(GetParam(), "forward") == 0; }
  VstIntPtr DisplayArgument() const { return Forwarding() ? reinterpret_cast<VstIntPtr>(host_) : 0; }
  void* WindowArgument() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }
  // As a host runs the editor for a moment: idle calls, the plug-in's own idle pass.
  void Idle(AEffect* e, int calls) {
    for (int i = 0; i < calls; ++i) {
      Dispatch(e, effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XSync(host_, False);
  }
  int RootChildren() { return ChildCount(host_, DefaultRootWindow(host_)); }

  // What the plug-in holds: on the server, in windows under the root, threads and memory.
  struct Snapshot {
    ServerCount server;
    int root = 0;
    int threads = 0;
    long kb = 0;
  };
  Snapshot Take() { return {CountOtherClients(host_), RootChildren(), ThreadCount(), ResidentKb()}; }

  // Everything back to the baseline, memory within a small bound of it; then the figures.
  void ExpectNothingLeftSince(const Snapshot& baseline, const char* what, int cycles) {
    const Snapshot now = Take();
    EXPECT_EQ(now.server, baseline.server);
    EXPECT_EQ(now.root, baseline.root);
    EXPECT_EQ(ChildCount(host_, window_), 0) << "nothing is left in the host's window";
    EXPECT_EQ(now.threads, baseline.threads);
    if (!kSanitized) {
      EXPECT_LT(now.kb - baseline.kb, 8192);
    }
    std::printf("[ stress   ] %s, %s style, %d cycles: ", what, GetParam(), cycles);
    PrintTo(now.server, &std::cout);
    std::cout.flush();
    std::printf(", %d threads, RSS %ld kB\n", now.threads, now.kb);
  }

  Display* host_ = nullptr;
  Window window_ = 0;
  bool capturing_ = false;
};

TEST_P(Stress, OpeningAndClosingTheEditorLeavesNothingBehind) {
  Module module;
  ASSERT_TRUE(module.Loaded()) << dlerror();
  AEffect* const e = module.Create();
  ASSERT_NE(e, nullptr);
  const int threads = ThreadCount();
  const int cycles = Count(30, 1000);
  Snapshot afterFirst;
  for (int i = 0; i < cycles; ++i) {
    ASSERT_EQ(Dispatch(e, effEditOpen, DisplayArgument(), WindowArgument()), 1) << "cycle " << i;
    Idle(e, i % 10 == 0 ? 10 : 1);
    Dispatch(e, effEditClose);
    XSync(host_, False);
    if (i == 0) afterFirst = Take();
  }
  // One parked editor stays until the plug-in goes; the idle thread stops with the last close.
  afterFirst.threads = threads;
  ExpectNothingLeftSince(afterFirst, "editor open and close", cycles);
  Dispatch(e, effClose);
}

TEST_P(Stress, ClosingThePluginWithItsEditorOpenLeavesNothingBehind) {
  Module module;
  ASSERT_TRUE(module.Loaded()) << dlerror();
  Snapshot before = Take();
  const int cycles = Count(10, 200);
  for (int i = 0; i < cycles; ++i) {
    AEffect* const e = module.Create();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(Dispatch(e, effEditOpen, DisplayArgument(), WindowArgument()), 1);
    Idle(e, 3);
    Dispatch(e, effClose);  // the editor still open
    XSync(host_, False);
    if (i == 0) before.kb = ResidentKb();
  }
  ExpectNothingLeftSince(before, "plug-in closed with the editor open", cycles);
}

TEST_P(Stress, UnloadingWhileTheIdleThreadRunsLeavesNothingBehind) {
  Snapshot before = Take();
  const int cycles = Count(10, 200);
  for (int i = 0; i < cycles; ++i) {
    {
      Module module;
      ASSERT_TRUE(module.Loaded()) << dlerror();
      AEffect* const e = module.Create();
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(Dispatch(e, effEditOpen, DisplayArgument(), WindowArgument()), 1);
      Idle(e, 2);
      Dispatch(e, effClose);  // editor open, idle thread running; then dlclose
    }
    XSync(host_, False);
    if (i == 0) before.kb = ResidentKb();
  }
  // The plug-in's connection closes with the unload.
  ExpectNothingLeftSince(before, "load, open, unload", cycles);
}

INSTANTIATE_TEST_SUITE_P(BothHostStyles, Stress, ::testing::Values("forward", "idle"));

}  // namespace
}  // namespace velgate::testing
