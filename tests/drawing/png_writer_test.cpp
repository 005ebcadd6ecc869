#include <string>
#include <vector>

#include "tests/drawing/DrawingFixture.h"
#include "tests/support/PngFile.h"
#include "tests/support/PngWriter.h"

namespace velgate::testing {
namespace {

// What the writer stores, a PNG reader gets back pixel for pixel; an empty image writes nothing.
TEST(PngWriterTest, WritesPicturesThatReadBackUnchanged) {
  const std::string path = ArtifactPath("png_writer_test.png");
  ASSERT_FALSE(path.empty()) << "VELGATE_ARTIFACTS is not set";
  const int w = 200;
  const int h = 120;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(WritePng(path, w, h, rgb.data()));
  EXPECT_FALSE(WritePng(path, 0, h, rgb.data()));

  PngPicture picture;
  std::string error;
  ASSERT_TRUE(ReadPng(path, picture, error)) << error;
  EXPECT_EQ(picture.width, w);
  EXPECT_EQ(picture.height, h);
  EXPECT_EQ(picture.rgb, rgb);
  EXPECT_FALSE(WritePng(ArtifactPath("no-such-folder/x.png"), w, h, rgb.data()));
}

}  // namespace
}  // namespace velgate::testing
