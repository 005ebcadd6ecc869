// Prints a plug-in's identity the way a plug-in scanner collects it.
#pragma once

#include <cstdio>

#include "host/PluginLoader.h"

class PluginScanner {
 public:
  explicit PluginScanner(const PluginLoader& plugin) : plugin_(plugin) {}

  void printIdentity(std::FILE* out) const;
  void printCanDos(std::FILE* out) const;
  void printPrograms(std::FILE* out) const;

 private:
  std::string programName(VstInt32 index) const;

  const PluginLoader& plugin_;
};

const char* categoryName(VstIntPtr category);
