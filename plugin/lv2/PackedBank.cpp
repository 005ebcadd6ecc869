/*
 * Packs a chunk into a small header plus one zlib stream, and unpacks it again. Both directions
 * share the magic, the header size and the size limit, so a size PackBank accepts is never refused
 * by UnpackBank.
 */
#include "plugin/lv2/PackedBank.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr unsigned char kMagic[4] = {'V', 'G', 'Z', '1'};

}  // namespace

std::vector<std::uint8_t> PackBank(const void* chunk, std::size_t size) {
  if (chunk == nullptr || size == 0 || size > kPackedBankLimit) return {};
  const auto length = static_cast<uLong>(size);
  uLongf room = compressBound(length);
  // compressBound gives zlib's worst case, so compress2 has room enough; it then sets room to the
  // bytes really written, which the resize below trims to.
  std::vector<std::uint8_t> packed(kPackedBankHeader + room);
  std::memcpy(packed.data(), kMagic, sizeof kMagic);
  // Low byte first on any machine: a size of 349120 is stored as C0 53 05 00.
  for (int i = 0; i < 4; ++i) packed[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  if (compress2(packed.data() + kPackedBankHeader, &room, static_cast<const Bytef*>(chunk), length,
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(kPackedBankHeader + room);
  return packed;
}

bool UnpackBank(const void* packed, std::size_t size, std::vector<std::uint8_t>& chunk) {
  if (packed == nullptr || size <= kPackedBankHeader) return false;
  const auto* const bytes = static_cast<const std::uint8_t*>(packed);
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t{bytes[4 + i]} << (8 * i);
  // Must come before the allocation: the field can claim almost 4 GB.
  if (length == 0 || length > kPackedBankLimit) return false;
  const std::size_t streamSize = size - kPackedBankHeader;
  if (streamSize > 0xFFFFFFFFu) return false;
  std::vector<std::uint8_t> out(length);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(bytes + kPackedBankHeader);  // zlib's API is not const
  stream.avail_in = static_cast<uInt>(streamSize);
  stream.next_out = out.data();
  // Output stops at the claimed size, so a longer stream cannot overrun out.
  stream.avail_out = length;
  const int status = inflate(&stream, Z_FINISH);
  // One whole stream of exactly the claimed size, and nothing after it.
  const bool whole = status == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return false;
  // Swapped only after the last check, which keeps the caller's chunk intact on failure.
  chunk.swap(out);
  return true;
}
