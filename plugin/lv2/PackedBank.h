// The bank chunk as the LV2 state stores it: compressed, since most of a bank is zeros (the
// default bank's 349 120 bytes pack into a few hundred). The bytes are "VGZ1", the chunk's
// size as 4 bytes little endian, then the chunk as one zlib stream; unpacking gives the
// chunk back byte for byte, whatever its size, so the chunk's own versions pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kPackedBankHeader = 8;
// The largest chunk a packed bank may claim: far above any bank, well below what a damaged
// size field would make us allocate.
inline constexpr std::uint32_t kPackedBankLimit = 64u << 20;

// Empty when the chunk is empty, larger than the limit, or zlib fails.
std::vector<std::uint8_t> PackBank(const void* chunk, std::size_t size);

// True, with the chunk in `chunk`, when the bytes are exactly one packed bank: the header, a
// size within the limit, and a whole zlib stream (its checksum included) that gives that
// many bytes and nothing after it. Otherwise false, and `chunk` is left as it was.
bool UnpackBank(const void* packed, std::size_t size, std::vector<std::uint8_t>& chunk);
