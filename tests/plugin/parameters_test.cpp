// The program store's defaults, the six parameters and the refresh signal, program
// switching and names, and copy and paste, with the editor notifications each one posts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/plugin/EngineHost.h"

namespace {

// Drives one plug-in through the calls a host makes and checks three traces of each: the bytes in
// the program store, the value read back, and what the editor was told. Notes() collects the
// notifications, a parameter's index for one parameter and -1 for a program as a whole. Both that
// list and releaseRequested keep what earlier calls left, so tests clear them just before the call
// they measure. No block runs here, so a requested release stays a raised flag.
class Parameters : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal assertion in the base SetUp ends just that function; without this check the editor
    // would be opened on a half-built fixture.
    if (HasFatalFailure()) return;
    OpenEditor();
  }

  std::string Name(VstInt32 index) {
    char text[64] = {};
    plugin->getParameterName(index, text);
    return text;
  }
  std::string Display(VstInt32 index) {
    char text[64] = {};
    plugin->getParameterDisplay(index, text);
    return text;
  }
  std::string ProgramName() {
    char text[64] = {};
    plugin->getProgramName(text);
    return text;
  }
  const unsigned char* Bytes(int program) { return reinterpret_cast<const unsigned char*>(&plugin->Program(program)); }
  static bool IsIdentity(const VSTPluginProgram& program) {
    for (int r = 0; r < 128; ++r) {
      for (int w = 0; w < 4; ++w) {
        // Row r has its single bit in word r / 32 at position r % 32, so row 70 must hold 1u << 6
        // in word 2 and zero in its other three words.
        if (program.routes[r][w] != (r / 32 == w ? 1u << (r % 32) : 0u)) return false;
      }
    }
    return true;
  }
  static bool IsClear(const VSTPluginProgram& program) {
    for (const auto& row : program.routes) {
      for (const std::uint32_t word : row) {
        if (word != 0) return false;
      }
    }
    return true;
  }
  static bool MasksAreZero(const VSTPluginProgram& program) {
    for (const auto& row : program.channelMasks) {
      for (const std::uint16_t mask : row) {
        if (mask != 0) return false;
      }
    }
    return true;
  }
  // Handed out by reference so that a test can clear the list as well as read it.
  std::vector<int>& Notes() { return editor->notifications; }
};

// Chunks carry this record byte for byte, so moving a field would change how saved data is read.
// The numbers in this test pin the layout.
TEST_F(Parameters, RecordOffsetsOfRoutesAndMasks) {
  VSTPluginProgram& program = plugin->Program(0);
  program.channelMasks[1][2] = 0xA55A;
  // The masks start at byte 2138, and cell (1, 2) lies (1 * 128 + 2) * 2 = 260 bytes further, at
  // 2398. The two halves of 0xA55A differ, so a swapped byte order would show.
  EXPECT_EQ(Bytes(0)[2398], 0x5A);
  EXPECT_EQ(Bytes(0)[2399], 0xA5);
  // Cleared first, so that the single bit set below is the one thing the loop may find in the 2048
  // bytes of routes.
  std::memset(program.routes, 0, sizeof program.routes);
  program.routes[5][70 / 32] |= 1u << (70 % 32);
  for (int b = 48; b < 2096; ++b) {
    ASSERT_EQ(Bytes(0)[b], b == 48 + 80 + 8 ? 0x40 : 0) << b;  // bit 6 of word 2 of row 5
  }
}

TEST_F(Parameters, NamesDisplaysAndLabels) {
  const char* const names[] = {"AC: Reset", "AC: Clear", "OP: Thru", "OP: Presetchange", "OP: Labels", "OP: Highlight"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Name(i), names[i]);
  // Index 7 is accepted by setParameter as a signal, yet it has no name or display of its own.
  for (const VstInt32 other : {-1, 6, 7, 1000}) {
    EXPECT_EQ(Name(other), "empty");
    EXPECT_EQ(Display(other), "empty");
  }
  EXPECT_EQ(Display(2), "Off");
  plugin->setParameter(2, 0.9f);
  EXPECT_EQ(Display(2), "On");
  // Starts out non-empty, so the check proves that the call wrote the terminating zero.
  char label[8] = {'x', 'x'};
  plugin->getParameterLabel(2, label);
  EXPECT_EQ(label[0], 0);
}

TEST_F(Parameters, SwitchesAreOnAboveOneHalfAndIgnoreValuesOutsideZeroToOne) {
  struct Step {
    VstInt32 index;
    float value;
    float after;            // getParameter(index) afterwards
    std::vector<int> notes;  // notifications the call posts
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows run in order on one plug-in, each from the state the last one left: 0.7 turns thru on
  // and posts 2, 0.6 finds it on and posts nothing, 0.5 turns it off and posts again. 1.5 then has
  // to be refused, as it would otherwise turn thru back on.
  const Step steps[] = {
      {2, 0.7f, 1.0f, {2}},
      {2, 0.6f, 1.0f, {}},  // no change, no notification
      {2, 0.5f, 0.0f, {2}},  // 0.5 is not above one half
      {2, 1.5f, 0.0f, {}},
      {2, -0.1f, 0.0f, {}},
      {2, nan, 0.0f, {}},
      {4, 1.0f, 1.0f, {4}},
      {5, 0.51f, 1.0f, {5}},
      {5, 1.0f, 1.0f, {}},
      {6, 1.0f, 0.0f, {}},  // not a parameter
      {-1, 1.0f, 0.0f, {}},
      {7, 0.0f, 0.0f, {7}},  // the editor's refresh signal: only notifies
      {7, 2.0f, 0.0f, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.index << " <- " << step.value);
    Notes().clear();
    plugin->setParameter(step.index, step.value);
    EXPECT_EQ(plugin->getParameter(step.index), step.after);
    EXPECT_EQ(Notes(), step.notes);
  }
}

TEST_F(Parameters, ResetAndClearActOnceEachTimeTheyTurnOn) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  // Leaves a mark in each of the three things Reset and Clear must undo. A cell number is row *
  // 128 + output, so 4 * 128 + 5 = 517 names the cell whose mask is set here.
  const auto dirty = [&] {
    program.routes[3][2] = 0xF0F0;
    program.channelMasks[4][5] = 7;
    program.selectedCell = 4 * 128 + 5;
  };
  dirty();
  plugin->setParameter(0, 1.5f);
  plugin->setParameter(0, -0.1f);
  EXPECT_EQ(program.routes[3][2], 0xF0F0u) << "ignored entirely";
  EXPECT_EQ(plugin->getParameter(0), 0.0f);

  plugin->setParameter(0, 1.0f);
  EXPECT_TRUE(IsIdentity(program));
  EXPECT_TRUE(MasksAreZero(program));
  EXPECT_EQ(program.selectedCell, -1);
  dirty();
  Notes().clear();
  plugin->setParameter(0, 1.0f);
  EXPECT_EQ(program.routes[3][2], 0xF0F0u) << "a second press without release does nothing";
  EXPECT_TRUE(Notes().empty());
  // Letting go changes no routing but posts a notification and arms the button again, so the next
  // 1.0 acts on the marks still there from dirty().
  plugin->setParameter(0, 0.0f);
  EXPECT_EQ(Notes(), std::vector<int>{0});
  plugin->setParameter(0, 1.0f);
  EXPECT_TRUE(IsIdentity(program));

  dirty();
  // Clear leaves no route at all, where Reset restores the identity. It also acts on the change
  // from 0 to 1, so the second press below leaves the new marks alone.
  plugin->setParameter(1, 1.0f);
  EXPECT_TRUE(IsClear(program));
  EXPECT_TRUE(MasksAreZero(program));
  EXPECT_EQ(program.selectedCell, -1);
  EXPECT_EQ(plugin->getParameter(1), 1.0f);
  dirty();
  plugin->setParameter(1, 1.0f);
  EXPECT_EQ(program.routes[3][2], 0xF0F0u);
  EXPECT_TRUE(IsIdentity(plugin->Program(1))) << "only the current program";
}

// With thru off, note-offs are no longer passed on, so notes the host already got would hang.
// Switching it off therefore raises a flag that later blocks act on.
TEST_F(Parameters, ThruTurningOffRequestsTheRelease) {
  plugin->setParameter(2, 1.0f);
  EXPECT_FALSE(plugin->releaseRequested.load());
  plugin->setParameter(2, 0.0f);
  EXPECT_TRUE(plugin->releaseRequested.load());
  EXPECT_EQ(plugin->Program(0).thru, 0);
  EXPECT_EQ(plugin->Program(1).thru, 0) << "thru belongs to its program";
}

TEST_F(Parameters, OptionsAreWrittenToAllProgramsAndComparedWithProgramZero) {
  plugin->setParameter(3, 1.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(plugin->Program(i).presetChange, 1) << i;
  // As after a single program was loaded: the current program's copy is off, program 0's on.
  plugin->setProgram(4);
  plugin->Program(4).presetChange = 0;
  Notes().clear();
  plugin->setParameter(3, 1.0f);
  EXPECT_TRUE(Notes().empty()) << "program 0 already holds on";
  EXPECT_EQ(plugin->getParameter(3), 0.0f) << "read from the current program";
  // The opposite split: program 0 is off while the others are still on, so setting off counts as
  // no change and leaves them on.
  plugin->Program(0).presetChange = 0;
  plugin->setParameter(3, 0.0f);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(plugin->Program(7).presetChange, 1) << "unchanged: program 0 already held off";
  plugin->setParameter(3, 1.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(plugin->Program(i).presetChange, 1) << i;
  // The list was last cleared before three calls, so a single 3 means that just the last one
  // posted, once for all ten programs.
  EXPECT_EQ(Notes(), std::vector<int>{3});
}

// A chunk may leave a switch byte that is neither 0 nor 1: it is not taken as the value
// being set, so setting the switch writes a clean byte and notifies.
TEST_F(Parameters, SwitchesCompareWithTheStoredByte) {
  struct Case {
    VstInt32 index;
    // A pointer to member lets one loop run the same check on four different bytes of the record.
    std::uint8_t VSTPluginProgram::*field;
    float value;
  };
  const Case cases[] = {
      {2, &VSTPluginProgram::thru, 1.0f},
      {3, &VSTPluginProgram::presetChange, 1.0f},
      {4, &VSTPluginProgram::labels, 1.0f},
      {5, &VSTPluginProgram::highlight, 0.0f},
  };
  // Any program but 0 will do: the current program and program 0 must differ for the two
  // comparisons to be told apart.
  plugin->setProgram(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    for (int i = 0; i < 10; ++i) plugin->Program(i).*c.field = 0;
    plugin->Program(0).*c.field = 2;  // thru is the current program's own, the options program 0's
    plugin->Program(4).*c.field = 2;
    Notes().clear();
    plugin->setParameter(c.index, c.value);
    // If the stored 2 were read as "on", setting 1.0 would look like no change and the 2 would
    // stay. Compared as a byte, 2 differs from 1 and from 0, so either value is written.
    const std::uint8_t expected = c.value > 0.5f ? 1 : 0;
    EXPECT_EQ(plugin->Program(4).*c.field, expected);
    if (c.index != 2) {
      for (int i = 0; i < 10; ++i) EXPECT_EQ(plugin->Program(i).*c.field, expected) << i;
    }
    EXPECT_EQ(Notes(), std::vector<int>{c.index});
  }
}

TEST_F(Parameters, SetProgramSwitchesRequestsReleaseAndNotifies) {
  plugin->setProgram(4);
  EXPECT_EQ(plugin->getProgram(), 4);
  EXPECT_EQ(Notes(), std::vector<int>{-1});
  // Lowered by hand, or a flag left by the first switch could pass for the effect of the second.
  plugin->releaseRequested = false;
  Notes().clear();
  plugin->setProgram(4);  // the current one again, thru off
  EXPECT_TRUE(plugin->releaseRequested.load());
  EXPECT_EQ(Notes(), std::vector<int>{-1});

  plugin->Program(6).thru = 1;
  plugin->releaseRequested = false;
  plugin->setProgram(6);
  EXPECT_FALSE(plugin->releaseRequested.load()) << "thru is on in program 6";

  Notes().clear();
  // The bank holds programs 0 to 9, so 10 is the first index past its end. A refused switch keeps
  // the current program and posts nothing.
  for (const VstInt32 index : {10, -1, 1000}) {
    plugin->setProgram(index);
    EXPECT_EQ(plugin->getProgram(), 6);
  }
  EXPECT_TRUE(Notes().empty());
}

TEST_F(Parameters, NotificationsOnlyWhileTheEditorIsOpen) {
  plugin->SetEditorClosed(true);
  plugin->setParameter(2, 1.0f);
  plugin->setProgram(3);
  char name[] = "closed";
  plugin->setProgramName(name);
  EXPECT_TRUE(Notes().empty());
}

// The name field is the 48 bytes before the routes, and its last byte is kept for the terminating
// zero. 47 characters fit whole, and 48 lose their last one.
TEST_F(Parameters, ProgramNamesAreCutAt47Characters) {
  struct Case {
    std::string given;
    std::string stored;
  };
  const Case cases[] = {
      {"Lead", "Lead"},
      {"", ""},
      {std::string(47, 'a'), std::string(47, 'a')},
      {std::string(48, 'b'), std::string(47, 'b')},
      {std::string(60, 'c'), std::string(47, 'c')},
  };
  plugin->setProgram(2);
  for (const Case& c : cases) {
    Notes().clear();
    // setProgramName is given a writable buffer, so each case passes a copy of its constant text.
    std::string text = c.given;
    plugin->setProgramName(text.data());
    EXPECT_EQ(ProgramName(), c.stored);
    EXPECT_EQ(Notes(), std::vector<int>{-1});
  }
  char text[64] = {};
  ASSERT_TRUE(plugin->getProgramNameIndexed(0, 2, text));
  EXPECT_EQ(std::string(text), std::string(47, 'c'));
  EXPECT_EQ(ProgramName(), std::string(47, 'c'));
  std::memset(text, 'z', sizeof text);
  EXPECT_FALSE(plugin->getProgramNameIndexed(0, 10, text));
  EXPECT_FALSE(plugin->getProgramNameIndexed(0, -1, text));
  EXPECT_EQ(text[0], 'z') << "left untouched";
  EXPECT_TRUE(plugin->getProgramNameIndexed(99, 0, text)) << "the category is ignored";
}

TEST_F(Parameters, PasteBeforeAnyCopyChangesNothing) {
  const VSTPluginProgram before = plugin->Program(0);
  plugin->pasteSelProgram();
  EXPECT_EQ(std::memcmp(&before, &plugin->Program(0), sizeof before), 0);
  EXPECT_TRUE(Notes().empty());
  EXPECT_FALSE(plugin->releaseRequested.load());
}

TEST_F(Parameters, CopyAndPasteMoveRoutingThruAndSelectionButNotNameOrOptions) {
  VSTPluginProgram& source = plugin->Program(2);
  ClearRoutes(source);
  Route(source, 9, 99, 0x0F0F);
  source.thru = 1;
  // Distinct non-zero values, so that the ten-byte comparison below would notice any of these
  // bytes being left out or moved.
  for (int b = 0; b < 9; ++b) source.reserved1[b] = static_cast<std::uint8_t>(b + 1);
  source.selectedCell = 9 * 128 + 99;
  plugin->setProgram(2);
  plugin->copySelProgram();
  // The one -1 comes from setProgram(2).
  EXPECT_TRUE(Notes() == std::vector<int>{-1}) << "copy does not notify";

  VSTPluginProgram& target = plugin->Program(5);
  target.labels = 1;
  target.highlight = 1;
  target.reserved2[0] = 0x77;
  target.reserved3[0] = 0x66;
  // A copy, while target refers to the live record that the paste changes.
  const VSTPluginProgram before = target;
  plugin->setProgram(5);
  Notes().clear();
  // Switching to program 5, whose thru is off, raises this flag, so it is lowered before the paste
  // is judged.
  plugin->releaseRequested = false;
  plugin->pasteSelProgram();

  EXPECT_EQ(std::memcmp(target.routes, source.routes, sizeof target.routes), 0);
  EXPECT_EQ(std::memcmp(target.channelMasks, source.channelMasks, sizeof target.channelMasks), 0);
  EXPECT_EQ(std::memcmp(&target.thru, &source.thru, 10), 0) << "thru and the nine bytes after it";
  EXPECT_EQ(target.selectedCell, 9 * 128 + 99);
  EXPECT_STREQ(target.name, before.name);
  // The options start at byte 2106 and the masks at 2138, so these 32 bytes are all that lies
  // between the pasted thru block and the pasted masks.
  EXPECT_EQ(std::memcmp(&target.presetChange, &before.presetChange, 2138 - 2106), 0) << "options and bytes after them";
  EXPECT_EQ(target.reserved3[0], 0x66);
  EXPECT_FALSE(plugin->releaseRequested.load()) << "the pasted thru is on";
  EXPECT_EQ(Notes(), std::vector<int>{-1});

  // A paste that leaves thru off requests the release.
  plugin->setProgram(1);
  plugin->copySelProgram();
  plugin->setProgram(5);
  // Program 5 has had thru on since the first paste, and program 1, just copied, has it off. The
  // flag is lowered so that what is seen below comes from the paste.
  plugin->releaseRequested = false;
  plugin->pasteSelProgram();
  EXPECT_EQ(target.thru, 0);
  EXPECT_TRUE(plugin->releaseRequested.load());
}

}  // namespace
