#pragma once

namespace quil::system {

// The kernel's identification from /proc and whether its release is recent enough
// (later than 2.4).
class SOperatingSystemData {
 public:
  static constexpr unsigned int kTextSize = 256;

  char text[kTextSize];  // the kernel files' contents, one after the other; cut at 255
  bool supported;

  SOperatingSystemData();

  // Reads /proc/sys/kernel/{ostype,osrelease,version}. Always returns true.
  bool QueryFeatures();
  // The same from another folder holding the three files (its path ends in '/').
  bool QueryFeaturesFrom(const char* directory);

  // Whether a kernel release text ("2.6.22-14", "6.1.0") qualifies: its leading number,
  // read as strtod does in the C locale, is at least 2.4 taken in single precision.
  static bool ReleaseQualifies(const char* release);

 private:
  void AppendText(const char* piece);
};

}  // namespace quil::system
