// Readable MIDI messages, and the table of a routing run: per block, the events that went in
// beside the events that came out.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/BlockRouter.h"

// "Note on ch1 C4 v100", "CC ch2 #1=64", "Program ch1 5", "Pitch bend ch3 +200", ...
std::string describeMidi(const TimedMidi& message);
std::string noteName(int note);  // 60 is "C4"

void printEventTable(std::FILE* out, const std::vector<BlockRecord>& blocks,
                     const std::function<std::uint32_t(std::uint64_t)>& tickOfSample);
