#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/drawing/DrawingFixture.h"
#include "tests/support/PngWriter.h"

namespace velgate::testing {
namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> out;
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  int c = 0;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return out;
}

std::uint32_t Big32(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

TEST(PngWriterTest, ChecksumsMatchTheirReferenceValues) {
  const char* const text = "123456789";
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text);
  EXPECT_EQ(Crc32(bytes, 9), 0xCBF43926u);
  const char* const wiki = "Wikipedia";
  EXPECT_EQ(Adler32(reinterpret_cast<const unsigned char*>(wiki), 9), 0x11E60398u);
  EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char*>("IEND"), 4), 0xAE426082u);
}

// The file has the PNG signature, a consistent chunk sequence, and its image data is a
// zlib stream of stored blocks that holds the filtered rows unchanged.
TEST(PngWriterTest, WritesChunksAndStoredBlocks) {
  const std::string path = ArtifactPath("png_writer_test.png");
  ASSERT_FALSE(path.empty()) << "VELGATE_ARTIFACTS is not set";
  const int w = 200;
  const int h = 120;  // more than one stored block of 65535 bytes
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(WritePng(path, w, h, rgb.data()));
  EXPECT_FALSE(WritePng(path, 0, h, rgb.data()));

  const std::vector<unsigned char> file = ReadFile(path);
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  std::vector<std::string> types;
  std::vector<unsigned char> idat;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = Big32(file, at);
    const std::string type(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
    types.push_back(type);
    EXPECT_EQ(Crc32(&file[at + 4], length + 4), Big32(file, at + 8 + length)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(Big32(file, at + 8), static_cast<std::uint32_t>(w));
      EXPECT_EQ(Big32(file, at + 12), static_cast<std::uint32_t>(h));
    }
    if (type == "IDAT") idat.assign(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + length));
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  std::vector<unsigned char> raw;
  std::size_t at = 2;
  bool last = false;
  while (!last && at + 5 <= idat.size()) {
    last = (idat[at] & 1) != 0;
    const std::size_t n = idat[at + 1] | (idat[at + 2] << 8);
    EXPECT_EQ(n ^ 0xFFFF, static_cast<std::size_t>(idat[at + 3] | (idat[at + 4] << 8)));
    raw.insert(raw.end(), idat.begin() + static_cast<long>(at + 5), idat.begin() + static_cast<long>(at + 5 + n));
    at += 5 + n;
  }
  ASSERT_EQ(raw.size(), static_cast<std::size_t>((w * 3 + 1) * h));
  EXPECT_EQ(Big32(idat, at), Adler32(raw.data(), raw.size()));
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[1 + 3 * 5], rgb[3 * 5]);
  EXPECT_EQ(raw[(w * 3 + 1) * 7 + 1 + 10], rgb[static_cast<std::size_t>(w * 3 * 7 + 10)]);
}

}  // namespace
}  // namespace velgate::testing
