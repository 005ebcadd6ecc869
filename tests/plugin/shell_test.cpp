// The plug-in shell through the effect record a host sees: identity, capabilities, the
// dispatcher's answers, host detection and the load refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/SPluginEditor.h"
#include "plugin/PluginEntry.h"
#include "plugin/ProcessObjects.h"
#include "plugin/VSTPlugin.h"
#include "tests/plugin/ShellHost.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/system/SSystemData.h"

namespace {

// The tests create effects through CreatePluginEffect with ShellHost::Callback and drive them
// through the AEffect record, by way of Dispatch and Text. Where the record can't show a state,
// they cast effect->object to VSTPlugin and read its fields. The Shell fixture holds one effect
// per test and closes it with effClose; tests outside it set the host's answers first, so they
// create their own effects and close those they get. The processor description in sd and the
// DISPLAY variable belong to the whole process, so the tests that change them put them back.
VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed, so a request that writes nothing comes back as an empty string and not
// as stray bytes.
std::string Text(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
  char text[256] = {};
  Dispatch(effect, opcode, index, value, text);
  return text;
}

// The host is a member, so it exists before SetUp creates the effect and outlives the effClose in
// TearDown; the callback can be called at any point between.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override { effect = CreatePluginEffect(&ShellHost::Callback); ASSERT_NE(effect, nullptr); }
  // A failed assertion in SetUp skips the test body but not TearDown, hence the null check.
  void TearDown() override {
    if (effect != nullptr) Dispatch(effect, effClose);
  }
  // The object pointer is untyped, so the cast holds only while the plug-in stores exactly a
  // VSTPlugin pointer there. The reference must not be used after effClose.
  VSTPlugin& Plugin() { return *static_cast<VSTPlugin*>(effect->object); }

  ShellHost host;
  AEffect* effect = nullptr;
};

TEST_F(Shell, DeclaresItsIdentityAndCapabilities) {
  EXPECT_EQ(effect->magic, kEffectMagic);
  // Hosts recognise a plug-in in saved projects by this number, so changing it would cut existing
  // projects off from the plug-in.
  EXPECT_EQ(effect->uniqueID, 0x56475232);  // 'VGR2'
  EXPECT_EQ(effect->numPrograms, 10);
  EXPECT_EQ(effect->numParams, 6);
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->version, 1);
  // Comparing the masked flags with the mask itself demands all five bits at once; a plain nonzero
  // test would pass with only one of them set. Further bits are tolerated here, except the three
  // ruled out next.
  const VstInt32 set = effFlagsHasEditor | effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks |
                       effFlagsCanMono;
  EXPECT_EQ(effect->flags & set, set);
  EXPECT_EQ(effect->flags & (effFlagsHasVu | effFlagsHasClip | effFlagsCanDoubleReplacing), 0);
  EXPECT_EQ(effect->processDoubleReplacing, nullptr);

  EXPECT_EQ(Text(effect, effGetEffectName), "Velgate-Router");
  EXPECT_EQ(Text(effect, effGetProductString), "Velgate-Router");
  EXPECT_EQ(Text(effect, effGetVendorString), "velgate-router.org");
  EXPECT_EQ(Dispatch(effect, effGetVendorVersion), 200);
  EXPECT_EQ(Dispatch(effect, effGetVstVersion), 2300);
  EXPECT_EQ(Dispatch(effect, effGetPlugCategory), kPlugCategSynth);
}

TEST_F(Shell, CanDoMatchesWholeTextsExactly) {
  // In VST 2, 1 means yes, -1 no and 0 "don't know". The near misses differ by one capital, one
  // letter more or one letter less, so a comparison that ignores case or stops at a prefix fails
  // here.
  const struct {
    const char* text;
    VstIntPtr answer;
  } cases[] = {
      {"sendVstMidiEvent", 1},     {"sendVstEvents", 1},        {"receiveVstEvents", 1},
      {"receiveVstMidiEvent", 1},  {"receiveVstTimeInfo", 1},   {"ReceiveVstMidiEvent", -1},
      {"receiveVstMidiEvents", -1}, {"receiveVstMidiEven", -1},  {"sendVstTimeInfo", -1},
      {"", -1},                    {"offline", -1},
  };
  for (const auto& c : cases) {
    char text[64];
    // The dispatcher takes a non-const pointer, so the literal is copied to writable memory; a new
    // entry must fit in 64 bytes with its terminator.
    std::strcpy(text, c.text);
    EXPECT_EQ(Dispatch(effect, effCanDo, 0, 0, text), c.answer) << c.text;
  }
}

TEST_F(Shell, EditorRectangleAndIdleRequests) {
  EXPECT_EQ(Dispatch(effect, effEditGetRect, 0, 0, nullptr), 0);
  // The request takes the address of a pointer and fills it with the address of a rectangle the
  // plug-in keeps, so there is nothing to free here.
  ERect* rect = nullptr;
  EXPECT_NE(Dispatch(effect, effEditGetRect, 0, 0, &rect), 0);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 636);
  EXPECT_EQ(rect->right, 562);
  EXPECT_EQ(Dispatch(effect, effEditIdle), 0);
}

// This program runs without an X server: the editor has no connection of its own to open on.
TEST_F(Shell, WithoutADisplayConnectionTheEditorDoesNotOpen) {
  ASSERT_EQ(dps, nullptr);
  // Only the address matters: it gives the second request a window, so that its refusal comes from
  // the absent connection and not from a null pointer.
  long window = 42;
  EXPECT_EQ(Dispatch(effect, effEditOpen, 0, 0, nullptr), 0) << "no window";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Dispatch(effect, effEditOpen, 0, 0x1000, &window), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Error: "), std::string::npos) << said;
  // A failed opening must leave nothing half made: no panel, and the editor still marked closed.
  EXPECT_EQ(Plugin().pluginEditor->panel, nullptr);
  EXPECT_TRUE(Plugin().IsEditorClosed());
  EXPECT_EQ(Dispatch(effect, effEditClose), 1) << "closing what never opened is harmless";
}

TEST_F(Shell, SwitchingOnAsksForMidiAndKeepsTheFirstNameAndDirectory) {
  EXPECT_TRUE(Plugin().suspended.load());
  Dispatch(effect, effMainsChanged, 0, 1);
  EXPECT_FALSE(Plugin().suspended.load());
  EXPECT_EQ(host.wantMidi, 1);
  ASSERT_NE(Plugin().effectName, nullptr);
  ASSERT_NE(Plugin().pluginDirectory, nullptr);
  EXPECT_STREQ(Plugin().effectName->Text(), "Velgate-Router");
  EXPECT_STREQ(Plugin().pluginDirectory->Text(), "/opt/vst/");

  // The addresses are kept, not the texts, so that a second switch-on which built equal new
  // strings would be noticed too.
  const auto* name = Plugin().effectName;
  const auto* directory = Plugin().pluginDirectory;
  // From here the host reports another path; if switching on again took it over, the directory
  // would read "/elsewhere/".
  host.directory = "/elsewhere/other.so";
  Dispatch(effect, effMainsChanged, 0, 0);
  EXPECT_TRUE(Plugin().suspended.load());
  Dispatch(effect, effMainsChanged, 0, 1);
  EXPECT_EQ(Plugin().effectName, name);
  EXPECT_EQ(Plugin().pluginDirectory, directory);
  EXPECT_STREQ(Plugin().pluginDirectory->Text(), "/opt/vst/");
}

TEST(ShellDirectory, TakesThePathUpToItsLastSeparator) {
  // Either kind of slash separates, and the last one of either kind decides: "/mixed\dir/x.so" is
  // cut after "dir/". A path without a separator and a null path both give an empty text, not a
  // null pointer.
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/usr/lib/vst/velgate-router.so", "/usr/lib/vst/"},
      {"C:\\VST\\velgate.dll", "C:\\VST\\"},
      {"/mixed\\dir/x.so", "/mixed\\dir/"},
      {"/ends/in/separator/", "/ends/in/separator/"},
      {"no-separator.so", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    ShellHost host;
    host.directory = c.path;
    AEffect* const effect = CreatePluginEffect(&ShellHost::Callback);
    ASSERT_NE(effect, nullptr);
    Dispatch(effect, effMainsChanged, 0, 1);
    auto* plugin = static_cast<VSTPlugin*>(effect->object);
    ASSERT_NE(plugin->pluginDirectory, nullptr);
    EXPECT_STREQ(plugin->pluginDirectory->Text(), c.directory) << (c.path ? c.path : "(null)");
    Dispatch(effect, effClose);
  }
}

TEST_F(Shell, ListsTenEmptyPresetsWithTheIdentityRouting) {
  for (int i = 0; i < 10; ++i) {
    char expected[32];
    // Names count from 1 with two digits: index 0 gives "01 - empty preset", index 9 "10 - empty
    // preset".
    std::snprintf(expected, sizeof expected, "%02d - empty preset", i + 1);
    EXPECT_EQ(Text(effect, effGetProgramNameIndexed, i), expected);
  }
  // Filled beforehand to show that the indexes just outside 0 to 9 leave the caller's buffer
  // alone.
  char text[64] = "untouched";
  EXPECT_EQ(Dispatch(effect, effGetProgramNameIndexed, 10, 0, text), 0);
  EXPECT_EQ(Dispatch(effect, effGetProgramNameIndexed, -1, 0, text), 0);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(Text(effect, effGetProgramName), "01 - empty preset");
  EXPECT_EQ(Dispatch(effect, effGetProgram), 0);
}

// Every program of a plug-in made through the entry point, byte by byte as it is stored: its
// name first, the identity routing (row r holds exactly bit r), options and reserved bytes 0,
// every mask 0 and no selected cell (-1); the parameters all off. Where routes and masks lie
// in the record the parameter tests show.
TEST_F(Shell, FreshProgramsHaveTheirDefaultsInTheStoredLayout) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const VSTPluginProgram& program = Plugin().Program(i);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&program);
    char name[32];
    std::snprintf(name, sizeof name, "%02d - empty preset", i + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), name);
    for (int r = 0; r < 128; ++r) {
      // Row 37, for example, must hold 1 << 5 in word 1 and 0 in the other three. The assertion
      // stops at the first mismatch, so a shifted layout doesn't report thousands of failures.
      for (int w = 0; w < 4; ++w) ASSERT_EQ(program.routes[r][w], w == r / 32 ? 1u << (r % 32) : 0u) << r;
    }
    // The masks are 128 x 128 two-byte values, 32768 bytes, which is the distance from 2138 to
    // 34906. The two byte loops therefore check what lies directly before and after them.
    for (int b = 2096; b < 2138; ++b) ASSERT_EQ(bytes[b], 0) << "byte " << b;
    for (const auto& row : program.channelMasks) {
      for (const std::uint16_t mask : row) ASSERT_EQ(mask, 0);
    }
    // Four bytes of 0xFF are -1 as a 32-bit integer, in either byte order.
    for (int b = 34906; b < 34912; ++b) EXPECT_EQ(bytes[b], b < 34908 ? 0 : 0xFF) << b;
  }
  EXPECT_STREQ(Plugin().clipboard.name, "(default)");
  EXPECT_EQ(Dispatch(effect, effGetProgram), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(effect->getParameter(effect, i), 0.0f) << i;
}

TEST_F(Shell, RequestsWithoutABufferGetZeroAndTouchNothing) {
  const VstInt32 writers[] = {effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                              effGetChunk,       effSetChunk,      effProcessEvents,   effGetProgramNameIndexed,
                              effGetInputProperties, effGetOutputProperties, effGetEffectName,
                              effGetVendorString, effGetProductString, effCanDo, effSetProgramName};
  // For effSetChunk the value is the chunk's size, so this also shows that a length of 100 without
  // data is refused.
  for (VstInt32 opcode : writers) EXPECT_EQ(Dispatch(effect, opcode, 0, 100, nullptr), 0) << opcode;

  // Both numbers lie just outside 0 to 9 and must leave the current program as it was.
  Dispatch(effect, effSetProgram, 0, 10);
  Dispatch(effect, effSetProgram, 0, -1);
  EXPECT_EQ(Dispatch(effect, effGetProgram), 0);
  EXPECT_EQ(Text(effect, effGetParamName, 6), "empty");
  EXPECT_EQ(Text(effect, effGetParamName, -5), "empty");
  VstPinProperties pin;
  // A nonzero pattern makes a write of zeros visible as well; in a cleared record it would pass
  // unnoticed.
  std::memset(&pin, 0x5A, sizeof pin);
  const VstPinProperties before = pin;
  EXPECT_EQ(Dispatch(effect, effGetInputProperties, 0, 0, &pin), 0);
  EXPECT_EQ(Dispatch(effect, effGetOutputProperties, 7, 0, &pin), 0);
  EXPECT_EQ(std::memcmp(&pin, &before, sizeof pin), 0) << "the pin record is left as it was";
}

TEST(ShellEntry, HostAnsweringVersionZeroGetsNoEffect) {
  ShellHost host;
  host.version = 0;
  EXPECT_EQ(CreatePluginEffect(&ShellHost::Callback), nullptr);
  // The list must hold this single request: the version is asked for first, and an answer of 0
  // ends the loading before the host is asked anything else.
  EXPECT_EQ(host.requests, std::vector<VstInt32>{audioMasterVersion});
  EXPECT_EQ(CreatePluginEffect(nullptr), nullptr);
}

TEST(ShellEntry, RefusesUsineWithAMessageNamingIt) {
  ShellHost host;
  // The product is longer than the name in the message, so the refusal must recognise part of the
  // text and report just "Usine".
  host.product = "Usine Hollyhock";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CreatePluginEffect(&ShellHost::Callback), nullptr);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Velgate-Router"), std::string::npos) << written;
  EXPECT_NE(written.find("Failed to load plugin\n(Reason: Host not supported (Usine))"), std::string::npos)
      << written;
}

TEST(ShellEntry, RefusesAComputerWithoutMMX) {
  ShellHost host;
  // The flags include sse and sse2 but not mmx, so the refusal can't be avoided by taking the
  // later extensions as proof of the earlier one.
  ASSERT_TRUE(sd.processor.ParseCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: fpu sse sse2\n"));
  sd.TakeProcessorData();
  ::testing::internal::CaptureStderr();
  AEffect* const effect = CreatePluginEffect(&ShellHost::Callback);
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Back to this computer's own description before anything can fail.
  sd.processor.QueryRegistry();
  sd.TakeProcessorData();
  EXPECT_EQ(effect, nullptr);
  EXPECT_NE(written.find("Velgate-Router: Failed to load plugin\n(Reason: System not supported\nPlease check the "
                         "requirements)"),
            std::string::npos)
      << written;
  // Confirms that the real description is back; otherwise other tests in this process would be
  // refused their effects.
  EXPECT_TRUE(sd.Qualifies(false, false));
}

// Whole texts are compared, line breaks included. The tests for Usine and for MMX look for the
// first two in the error output, so a change of wording has to be made there too.
TEST(ShellEntry, LoadFailureMessages) {
  EXPECT_STREQ(LoadFailureMessage(2, "").Text(),
               "Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)");
  EXPECT_STREQ(LoadFailureMessage(3, "Usine").Text(), "Failed to load plugin\n(Reason: Host not supported (Usine))");
  EXPECT_STREQ(LoadFailureMessage(7, "").Text(),
               "Failed to load plugin\n(Reason: Internal Error\nPlease report to \nsupport@velgate-router.org)");
}

TEST(ShellHostDetection, ProductStringsDecideTheHost) {
  // "Samplitude Tracktion" contains two known names and must give Samplitude, so the order of the
  // comparisons matters. Case counts as well: "energyxt" stays unknown. An unknown host still gets
  // an effect, unlike a refused one.
  const struct {
    const char* product;
    VstInt32 vendorVersion;
    int host;
    const char* name;
  } cases[] = {
      {"", 0, kHostUnknown, "(unknown)"},
      {"Some DAW", 0, kHostUnknown, "(unknown)"},
      {"Cubase SX", 8199, kHostCubase, "Cubase/Nuendo"},
      {"Cubase 4", 8200, kHostCubase4, "Cubase4/Nuendo4"},
      {"Samplitude Tracktion", 0, kHostSamplitude, "Samplitude"},
      {"SAVIHost", 0, kHostSaviHost, "SaviHost"},
      {"Melodyne", 0, kHostMelodyne, "Melodyne"},
      {"Tracktion", 0, kHostTracktion, "Tracktion"},
      {"Cantabile Lite", 0, kHostCantabile, "Cantabile"},
      {"Phrazor", 0, kHostPhrazor, "Phrazor"},
      {"energyXT2", 0, kHostEnergyXT, "Energy XT"},
      {"energyxt", 0, kHostUnknown, "(unknown)"},
  };
  for (const auto& c : cases) {
    ShellHost host;
    host.product = c.product;
    host.vendorVersion = c.vendorVersion;
    AEffect* const effect = CreatePluginEffect(&ShellHost::Callback);
    ASSERT_NE(effect, nullptr) << c.product;
    auto* plugin = static_cast<VSTPlugin*>(effect->object);
    // The number kept in the editor and the name the plug-in reports are checked together, as they
    // must agree.
    EXPECT_EQ(plugin->pluginEditor->hostApp, c.host) << c.product;
    EXPECT_STREQ(plugin->PluginHostName(), c.name) << c.product;
    Dispatch(effect, effClose);
  }
}

TEST(ShellProcess, DisplayNameDefaultsToTheFirstLocalDisplay) {
  const char* saved = std::getenv("DISPLAY");
  // Copied at once, because changing the environment may invalidate the pointer from getenv; after
  // this, saved is only compared with null.
  const std::string keep = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_STREQ(ProcessDisplayName(), ":0.0");
  setenv("DISPLAY", ":37", 1);
  // The variable must be read again on each call: a name remembered from the call before would
  // still be ":0.0".
  EXPECT_STREQ(ProcessDisplayName(), ":37");
  // Unset and empty are different states, so a variable that was absent is removed again and not
  // set to an empty text.
  if (saved != nullptr) {
    setenv("DISPLAY", keep.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
