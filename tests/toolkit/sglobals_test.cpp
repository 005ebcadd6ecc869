/*
 * Checks SGlobals and the value holder SData on their own, with no window or display. For SGlobals
 * it looks at the starting fields, the generator's seeding, a counter used by several threads at
 * once, and how the module's path is split into directory and file name. For SData it builds
 * values from a format, a source and a size, then switches formats and copies the result. Text,
 * custom bytes and the two numbers are stored side by side, and the format says which is current.
 */
#include "toolkit/gui/SGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "toolkit/gui/SData.h"

namespace {

using quil::gui::SData;

TEST(Globals, InitialValues) {
  SGlobals globals;
  EXPECT_EQ(globals.controlCounter.load(), 0);
  EXPECT_STREQ(globals.moduleName.buffer, "");
  EXPECT_EQ(globals.moduleName.capacity, 32u);
  EXPECT_STREQ(globals.moduleDirectory.buffer, "");
  EXPECT_EQ(globals.moduleDirectory.capacity, 32u);
  EXPECT_EQ(globals.reserved, 0u);
  EXPECT_EQ(globals.arguments, nullptr);
  EXPECT_EQ(globals.hostWindow, 0ul);
  EXPECT_EQ(globals.menu, nullptr);
  EXPECT_EQ(globals.cursor, nullptr);
  EXPECT_TRUE(globals.mutex.valid);
  EXPECT_FALSE(globals.mutex.locked);
  EXPECT_EQ(globals.random.seed, 314159265u);  // reseeding from the clock keeps the seed field
}

// Each instance seeds its generator from the clock: two of them, made one after the other,
// give different sequences, and neither is the default seed's.
TEST(Globals, InstancesDrawDifferentSequences) {
  const auto sequence = [](quil::math::random::generator::SRandomMarsaglia& g) {
    std::vector<int> values;
    for (int i = 0; i < 8; ++i) values.push_back(g.Integer());
    return values;
  };
  SGlobals first;
  SGlobals second;
  quil::math::random::generator::SRandomMarsaglia byDefault;
  const std::vector<int> a = sequence(first.random);
  const std::vector<int> b = sequence(second.random);
  EXPECT_NE(a, b);
  EXPECT_NE(a, sequence(byDefault));
}

TEST(Globals, ControlCounterIsExactAcrossThreads) {
  SGlobals globals;
  EXPECT_EQ(globals.NextControlId(), 1);
  EXPECT_EQ(globals.NextControlId(), 2);
  constexpr int kThreads = 6;
  constexpr int kIds = 5000;
  // Sized before the threads start, so no inner vector moves while in use; thread t appends to
  // taken[t] alone, which leaves the counter as the shared state.
  std::vector<std::vector<int>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIds; ++i) taken[t].push_back(globals.NextControlId());
    });
  }
  for (std::thread& t : threads) t.join();
  // Identifiers 1 and 2 are gone already, so the threads get 3 to 30002 (6 * 5000 + 2), and index
  // 30002 needs 30003 slots.
  std::vector<bool> seen(kThreads * kIds + 3, false);
  for (const auto& ids : taken) {
    for (const int id : ids) {
      ASSERT_GE(id, 3);
      ASSERT_LT(id, static_cast<int>(seen.size()));
      ASSERT_FALSE(seen[id]) << "identifier handed out twice: " << id;
      seen[id] = true;
    }
  }
  // The counter holds the last identifier given out. Taking it returns 30002 and sets the counter
  // back to 0, so numbering restarts at 1.
  EXPECT_EQ(globals.TakeControlCounter(), kThreads * kIds + 2);
  EXPECT_EQ(globals.controlCounter.load(), 0);
  EXPECT_EQ(globals.NextControlId(), 1);
}

TEST(Globals, SetBinaryDataSplitsTheModulePath) {
  // The path is cut after its last slash or backslash and the separator stays with the directory,
  // so directory plus name gives the path again. The last row's directory has 58 characters, more
  // than the starting capacity of 32, so the string has to grow.
  const struct {
    const char* path;
    const char* name;
    const char* directory;
  } cases[] = {
      {"/usr/lib/vst/velgate-router.so", "velgate-router.so", "/usr/lib/vst/"},
      {"velgate-router.so", "velgate-router.so", ""},
      {"/opt/plug-ins/", "", "/opt/plug-ins/"},
      {"./router", "router", "./"},
      {"C:\\vst\\router.dll", "router.dll", "C:\\vst\\"},
      {"/a/very/long/directory/name/that/needs/more/than/one/step/x.so", "x.so",
       "/a/very/long/directory/name/that/needs/more/than/one/step/"},
  };
  for (const auto& c : cases) {
    SGlobals globals;
    globals.moduleName = "old";
    char* argv[] = {const_cast<char*>(c.path), nullptr};
    globals.arguments = argv;
    globals.SetBinaryData();
    EXPECT_STREQ(globals.moduleName.buffer, c.name) << c.path;
    EXPECT_STREQ(globals.moduleDirectory.buffer, c.directory) << c.path;
  }
}

TEST(Globals, SetBinaryDataWithoutArgumentsDoesNothing) {
  SGlobals globals;
  globals.moduleName = "kept";
  globals.SetBinaryData();
  EXPECT_STREQ(globals.moduleName.buffer, "kept");
  // An argument list that ends at its first entry holds no path, and counts the same as a null
  // list.
  char* empty[] = {nullptr};
  globals.arguments = empty;
  globals.SetBinaryData();
  EXPECT_STREQ(globals.moduleName.buffer, "kept");
  EXPECT_STREQ(globals.moduleDirectory.buffer, "");
}

TEST(Data, ConstructionByFormat) {
  const int number = -42;
  const float real = 2.5f;
  const char bytes[] = {1, 0, 2, 0, 3};
  // For text the size argument is ignored: "hello" given 0 reports 6, its five characters and the
  // terminator. Empty or null text, null custom data and a negative size fall back to kEmpty with
  // size 0, while the unknown format 7 is kept but holds nothing.
  const struct {
    int format;
    const void* source;
    int size;
    int expectedFormat;
    unsigned int expectedSize;
  } cases[] = {
      {SData::kText, "hello", 0, SData::kText, 6},
      {SData::kText, "", 9, SData::kEmpty, 0},
      {SData::kText, nullptr, 9, SData::kEmpty, 0},
      {SData::kInteger, &number, 4, SData::kInteger, 4},
      {SData::kFloat, &real, 4, SData::kFloat, 4},
      {SData::kCustom, bytes, 5, SData::kCustom, 5},
      {SData::kCustom, nullptr, 5, SData::kEmpty, 0},
      {SData::kCustom, bytes, -5, SData::kEmpty, 0},
      {SData::kCustom, bytes, 0, SData::kCustom, 0},  // no bytes, but a custom value
      {7, bytes, 5, 7, 0},
      {SData::kEmpty, nullptr, 3, SData::kEmpty, 0},
  };
  for (const auto& c : cases) {
    const SData data(c.format, c.source, c.size);
    EXPECT_EQ(data.GetFormat(), c.expectedFormat) << c.format;
    EXPECT_EQ(data.GetSize(), c.expectedSize) << c.format;
    EXPECT_EQ(data.GetTextData() != nullptr, c.expectedFormat == SData::kText) << c.format;
    EXPECT_EQ(data.GetCustomData() != nullptr, c.expectedFormat == SData::kCustom) << c.format;
    EXPECT_EQ(data.GetValueI() != nullptr, c.expectedFormat == SData::kInteger) << c.format;
    EXPECT_EQ(data.GetValueF() != nullptr, c.expectedFormat == SData::kFloat) << c.format;
  }

  const SData text(SData::kText, "hello", 0);
  EXPECT_STREQ(text.GetTextData(), "hello");
  const SData integer(SData::kInteger, &number, 4);
  EXPECT_EQ(*integer.GetValueI(), -42);
  EXPECT_EQ(integer.GetValueF(), nullptr);  // an integer holder has no float
  const SData floating(SData::kFloat, &real, 4);
  EXPECT_EQ(*floating.GetValueF(), 2.5f);
  const SData custom(SData::kCustom, bytes, 5);
  EXPECT_EQ(std::memcmp(custom.GetCustomData(), bytes, 5), 0);
  EXPECT_NE(custom.GetCustomData(), bytes);
}

TEST(Data, SettersSwitchTheFormat) {
  SData data(SData::kEmpty, nullptr, 0);
  data.SetTextData("abc");
  EXPECT_EQ(data.GetFormat(), SData::kText);
  EXPECT_EQ(data.GetSize(), 4u);
  data.SetTextData(data.GetTextData() + 1);  // a source inside the old text
  EXPECT_STREQ(data.GetTextData(), "bc");
  data.SetTextData("");
  EXPECT_EQ(data.GetFormat(), SData::kEmpty);
  EXPECT_EQ(data.GetSize(), 0u);
  EXPECT_EQ(data.GetTextData(), nullptr);

  // SetCustomData takes no length, so the size must be set first; 3 covers "xyz" without its
  // terminator.
  data.SetSize(3);
  data.SetCustomData("xyz");
  EXPECT_EQ(data.GetFormat(), SData::kCustom);
  EXPECT_EQ(std::memcmp(data.GetCustomData(), "xyz", 3), 0);
  data.SetCustomData(nullptr);
  EXPECT_EQ(data.GetFormat(), SData::kEmpty);
  EXPECT_EQ(data.GetCustomData(), nullptr);

  data.SetValueI(7);
  EXPECT_EQ(data.GetFormat(), SData::kInteger);
  EXPECT_EQ(*data.GetValueI(), 7);
  EXPECT_EQ(data.GetValueF(), nullptr);
  data.SetValueF(-1.25f);
  EXPECT_EQ(data.GetFormat(), SData::kFloat);
  EXPECT_EQ(*data.GetValueF(), -1.25f);
  EXPECT_EQ(data.GetValueI(), nullptr);
  // SetFormat changes the tag alone: the 7 stored before the float is still there.
  data.SetFormat(SData::kInteger);
  EXPECT_EQ(*data.GetValueI(), 7);
}

TEST(Data, CopiesOwnTheirBytes) {
  SData original(SData::kText, "text", 0);
  // Builds a holder with two filled slots: the text, then two custom bytes sized by SetSize, then
  // the format put back to text.
  original.SetSize(2);
  original.SetCustomData("zz");
  original.SetFormat(SData::kText);
  const SData copy(original);
  SData assigned(SData::kEmpty, nullptr, 0);
  assigned = original;
  original.SetTextData("changed");
  EXPECT_STREQ(copy.GetTextData(), "text");
  EXPECT_STREQ(assigned.GetTextData(), "text");
  // The custom pointer is available although the format is kText, unlike the number getters, which
  // answer null under another format.
  EXPECT_NE(copy.GetCustomData(), original.GetCustomData());
  EXPECT_EQ(std::memcmp(assigned.GetCustomData(), "zz", 2), 0);

  // A size raised after the bytes were stored does not make a copy read past them.
  original.SetSize(4096);
  const SData grown(original);
  ASSERT_NE(grown.GetCustomData(), nullptr);
  EXPECT_EQ(std::memcmp(grown.GetCustomData(), "zz", 2), 0);
  // The raised size is copied as it stands, so GetSize can exceed the number of bytes that were
  // stored.
  EXPECT_EQ(grown.GetSize(), 4096u);
}

}  // namespace
