#pragma once

namespace quil::system {

// The processor's description and instruction-set extensions from /proc/cpuinfo, with the
// processor count completed from CPUID where cpuinfo does not give it.
class SProcessorData {
 public:
  static constexpr unsigned int kTextSize = 256;
  static constexpr unsigned int kFeatureMMX = 1;
  static constexpr unsigned int kFeatureSSE = 2;
  static constexpr unsigned int kFeatureSSE2 = 4;
  static constexpr unsigned int kFeature3DNow = 8;

  int count;
  int mhz;
  unsigned int features;  // kFeature* bits
  char vendor[kTextSize];
  char model[kTextSize];

  SProcessorData();

  // QueryRegistry(), then true.
  bool QueryFeatures();
  // Reads the first 2048 bytes of /proc/cpuinfo; false (with a line on standard error)
  // when the file is missing or empty.
  bool QueryRegistry();
  bool QueryRegistryFrom(const char* path);
  // Fills the fields from a cpuinfo text. Always returns true.
  bool ParseCpuInfo(const char* text);

  // The online processor count, or CPUID's logical count on a hyper-threading family-15
  // processor that reports more than one.
  static int OnlineProcessorCount();
  // CPUID leaf 1's logical processor count when it applies (EDX not 0, family 15, EDX bit
  // 28 set, EBX bits 16-23 above 1), else 0.
  static int HyperThreadingCount(unsigned int eax, unsigned int ebx, unsigned int edx);
};

}  // namespace quil::system
