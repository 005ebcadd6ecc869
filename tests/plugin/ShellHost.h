// A host callback for in-process tests of the plug-in shell: answers like a host whose
// product, version and directory a test sets, and records what the plug-in asked.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "plugin/vst/aeffect.h"

struct ShellHost {
  VstIntPtr version = 2400;
  std::string product = "velgate test host";
  VstIntPtr vendorVersion = 1000;
  const char* directory = "/opt/vst/velgate-router.so";
  VstIntPtr sizeWindowAnswer = 1;
  std::vector<VstInt32> requests;
  VstIntPtr wantMidi = 0;

  static ShellHost*& Current() {
    static ShellHost* current = nullptr;
    return current;
  }

  static VstIntPtr Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float) {
    ShellHost* const host = Current();
    if (host == nullptr) return 0;
    host->requests.push_back(opcode);
    switch (opcode) {
      case audioMasterVersion: return host->version;
      case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), host->product.c_str());
        return 1;
      case audioMasterGetVendorVersion: return host->vendorVersion;
      case audioMasterGetDirectory: return reinterpret_cast<VstIntPtr>(host->directory);
      case audioMasterWantMidi: host->wantMidi = value; return 1;
      default: return 0;
    }
  }

  ShellHost() { Current() = this; }
  ~ShellHost() { Current() = nullptr; }
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;
};
