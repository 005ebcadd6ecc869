// A program chunk cut from a bank chunk, and a program chunk put into one, maps and all: for
// hosts that keep only the bank (an LV2 state) and still offer programs. Both read the bank
// whole or not at all.
#pragma once

#include <cstddef>
#include <vector>

// Program `index` (0 to 9) of a bank chunk of ten records and an optional map section, as a
// program chunk: its record, then its maps renumbered as program 0. Empty when the bank is
// not one this version reads whole.
std::vector<unsigned char> ProgramChunkOfBank(const unsigned char* bank, std::size_t size, int index);

// The bank chunk with program `index` replaced by a program chunk (a record and an optional
// map section): that program's maps become the chunk's, the other programs keep theirs.
// Empty when either chunk is not one this version reads whole.
std::vector<unsigned char> BankWithProgram(const unsigned char* bank, std::size_t size, int index,
                                           const unsigned char* program, std::size_t programSize);
