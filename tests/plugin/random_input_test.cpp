// Bounded random runs over the plug-in's outside inputs, with fixed seeds: chunks of random
// sizes and bytes, and random event lists and blocks. Whatever comes in, the answers follow
// the size rules, the state stays consistent, and nothing crashes (the sanitizer builds run
// these too).
#include <gtest/gtest.h>

#include <random>

#include "tests/plugin/EngineHost.h"

namespace {

// Each round draws its input from a seeded generator, hands it to the plug-in and compares the
// outcome with rules worked out here. Chunks go to setChunk and are checked against a snapshot of
// the store; events go through processEvents into the queue, and the next block routes them to a
// host that records what it is sent. One plug-in lives through all rounds and seeds of a test, so
// a failing round can depend on the ones before it. Messages the bank reports meanwhile are
// swallowed.
void Ignore(const char*, const char*) {}

class RandomInput : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    // The function pointer is shared by the whole test program, so the old one is kept here and
    // put back in TearDown.
    saved = VSTPluginProgramBank::showMessage;
    VSTPluginProgramBank::showMessage = &Ignore;
  }
  void TearDown() override { VSTPluginProgramBank::showMessage = saved; }

  // The older, shorter layouts count at their exact size, while anything from the full record
  // upwards is taken. Program and bank sizes are separate: 2108 bytes load as a program but are
  // refused as a bank.
  static bool Accepted(bool program, long size) {
    if (program) return size == 2108 || size == 2140 || size == 222 || size >= kProgramChunkSize;
    return size == 269860 || size == 273920 || size == 28416 || size >= kBankChunkSize;
  }

  // Random bytes break both rules easily, so loading has to repair them. A name without a zero
  // would be read past its field, and a cell must be -1 for none or one of the 128 * 128 = 16384.
  void ExpectConsistentPrograms() {
    for (int i = 0; i < 10; ++i) {
      const VSTPluginProgram& program = plugin->Program(i);
      ASSERT_NE(std::memchr(program.name, 0, kProgramNameSize), nullptr) << i;
      ASSERT_TRUE(program.selectedCell >= -1 && program.selectedCell < 16384) << i << ": " << program.selectedCell;
    }
  }

  // A negative channel marks a free entry. The separate count has to agree with the entries in
  // use, or the limit on held notes would be applied at the wrong point.
  void ExpectConsistentNotes() {
    int used = 0;
    for (const HeldNote& held : plugin->heldNotes) {
      if (held.channel < 0) continue;
      ++used;
      ASSERT_LT(held.channel, 16);
      ASSERT_TRUE(held.note >= 0 && held.note < 128);
    }
    ASSERT_EQ(used, plugin->heldNoteCount);
  }

  VSTPluginProgramBank::MessageFunction saved = nullptr;
};

TEST_F(RandomInput, ChunksOfAnySizeAndContent) {
  const long listed[] = {349120, 269860, 273920, 28416, 34912, 2108, 2140, 222};
  std::vector<long> sizes = {0, 1, 47, 48, 1000, -1, -349120};
  for (const long size : listed) {
    // One byte to either side of each known size, where a loose comparison would first show.
    for (const long delta : {-1L, 0L, 1L}) sizes.push_back(size + delta);
  }
  std::vector<unsigned char> chunk(400000);
  for (const unsigned seed : {1u, 2u}) {
    std::mt19937 random(seed);
    for (int round = 0; round < 120; ++round) {
      // Every third round takes any size below 400000, the others one of the 31 listed. A negative
      // size is passed on as it is, with no bytes filled for it.
      const long size = round % 3 == 2 ? static_cast<long>(random() % chunk.size()) : sizes[random() % sizes.size()];
      const bool program = random() % 2 == 0;
      const long filled = std::max(0L, size);
      for (long b = 0; b < filled; b += 4) {
        const std::uint32_t word = random();
        // The last word is cut to what remains: with 47 bytes, the copy at 44 takes three.
        std::memcpy(&chunk[b], &word, std::min(4L, filled - b));
      }
      const VstInt32 current = plugin->getProgram();
      // The whole bank is saved, since a refused chunk must leave every byte of all ten programs
      // as it was.
      const std::vector<unsigned char> before(reinterpret_cast<const unsigned char*>(plugin->programs.data()),
                                              reinterpret_cast<const unsigned char*>(plugin->programs.data()) + kBankChunkSize);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round << (program ? " program " : " bank ") << size);
      const VstInt32 result = plugin->setChunk(chunk.data(), static_cast<VstInt32>(size), program);
      ASSERT_EQ(result, Accepted(program, size) ? 1 : 0);
      const auto* live = reinterpret_cast<const unsigned char*>(plugin->programs.data());
      if (result == 0) {
        ASSERT_EQ(std::memcmp(live, before.data(), kBankChunkSize), 0);
      } else if (size >= (program ? kProgramChunkSize : kBankChunkSize)) {
        // A whole record is taken as it came, apart from the checked name end and cell.
        for (int i = 0; i < (program ? 1 : 10); ++i) {
          // A program chunk holds one record, which lands at the current program; a bank chunk's
          // record i lands at program i. Byte 47, the end of the name, is left out of the two
          // comparisons, and the second stops before selectedCell.
          const std::size_t at = (program ? current : i) * kProgramChunkSize;
          const std::size_t from = program ? 0 : i * kProgramChunkSize;
          ASSERT_EQ(std::memcmp(live + at, &chunk[from], 47), 0);
          ASSERT_EQ(std::memcmp(live + at + 48, &chunk[from + 48], offsetof(VSTPluginProgram, selectedCell) - 48), 0);
        }
      }
      ExpectConsistentPrograms();
    }
  }
}

TEST_F(RandomInput, EventListsAndBlocksOfAnyShape) {
  std::vector<float> in[2] = {std::vector<float>(600, 0.25f), std::vector<float>(600, -0.5f)};
  std::vector<float> out[2] = {std::vector<float>(600), std::vector<float>(600)};
  // Declared outside the seed loop because the plug-in is not rebuilt either: a note still held
  // when one seed ends may be released under the next.
  NoteLedger ledger;  // the notes the host was sent stay paired, whatever came in
  for (const unsigned seed : {11u, 12u, 13u}) {
    std::mt19937 random(seed);
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
      // The list: random bytes in every event, mostly of MIDI type, with gaps.
      const int count = static_cast<int>(random() % (round % 10 == 0 ? 1300 : 80));
      std::vector<VstMidiEvent> events(count);
      for (VstMidiEvent& event : events) {
        auto* bytes = reinterpret_cast<unsigned char*>(&event);
        // This fills every field, the type and the frame included; the next line makes seven in
        // eight MIDI events again.
        for (std::size_t b = 0; b < sizeof event; ++b) bytes[b] = static_cast<unsigned char>(random());
        if (random() % 8 != 0) event.type = kVstMidiType;
        // Favour the kinds the engine treats specially.
        const int kinds[] = {0x80, 0x90, 0xB0, 0xB0, 0xB0, 0xC0};
        if (random() % 2 == 0) event.midiData[0] = static_cast<char>(kinds[random() % 6] | (random() % 16));
      }
      EventList list(events);
      for (int i = 0; i < count; ++i) {
        if (random() % 16 == 0) list.Pointers()[i] = nullptr;
      }
      // The count now lies about the list. It must be refused before any pointer is read, as the
      // list has room for just the events made above.
      if (random() % 20 == 0) list.get()->numEvents = random() % 2 == 0 ? -static_cast<VstInt32>(random() % 1000 + 1)
                                                                          : VSTPlugin::kMaxListedEvents + 1;
      plugin->processEvents(random() % 25 == 0 ? nullptr : list.get());
      // The queue need not have been empty: blocks run while suspended leave it alone, so several
      // lists can pile up.
      ASSERT_LE(plugin->inQueue.size(), MidiEventQueue::kCapacity);

      // Now and then the other threads' doings, on this one.
      switch (random() % 12) {
        // Indexes run from -1 to 7 and values from 0 to 1.2 in steps of 0.3, so both ends go past
        // what is valid.
        case 0: plugin->setParameter(static_cast<VstInt32>(random() % 9) - 1, static_cast<float>(random() % 5) * 0.3f); break;
        case 1: plugin->setProgram(static_cast<VstInt32>(random() % 14) - 2); break;
        case 2:
          plugin->CurrentProgram().channelMasks[random() % 128][random() % 128] = static_cast<std::uint16_t>(random());
          // An edit made straight in the record has to be noted, or the next block may still be
          // routed the old way.
          plugin->routingEdits.Note();
          break;
        case 3:
          plugin->CurrentProgram().routes[random() % 128][random() % 4] = random();
          plugin->routingEdits.Note();
          break;
        // Lasts until a later round draws the resume, so whole runs of blocks pass while
        // suspended.
        case 4: plugin->suspend(); break;
        case 5: plugin->resume(); break;
        default: break;
      }

      // The block: any sample count, buffers sometimes missing.
      const VstInt32 frames[] = {0, 1, 64, 512, -1, -100000, static_cast<VstInt32>(random() % 600)};
      // No count exceeds 599, which keeps within the 600 samples of each buffer; the negative ones
      // must touch no sample.
      const VstInt32 n = frames[random() % 7];
      float* inputs[2] = {in[0].data(), random() % 10 == 0 ? nullptr : in[1].data()};
      float* outputs[2] = {out[0].data(), out[1].data()};
      float** inputList = random() % 15 == 0 ? nullptr : inputs;
      float** outputList = random() % 15 == 0 ? nullptr : outputs;
      host.blocks.clear();
      if (random() % 2 == 0) {
        plugin->processReplacing(inputList, outputList, n);
      } else {
        plugin->process(inputList, outputList, n);
      }
      // Nothing is recorded when the block had no results or the plug-in is suspended; otherwise
      // one call must have sent it all.
      if (!host.blocks.empty()) {
        ASSERT_EQ(host.blocks.size(), 1u);
        ASSERT_LE(host.blocks[0].size(), static_cast<std::size_t>(MidiEventQueue::kCapacity));
        std::vector<Midi> sent;
        for (const VstMidiEvent& event : host.blocks[0]) {
          ASSERT_EQ(event.type, kVstMidiType);
          sent.push_back(MidiOf(event));
        }
        ASSERT_EQ(ledger.Check(sent), "");
      }
      ExpectConsistentNotes();
    }
  }
}

}  // namespace
