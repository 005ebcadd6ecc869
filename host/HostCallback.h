// The host side of the plug-in's callback: identity answers, capabilities, and the records of
// what the plug-in asked for (events it sent, window sizes, automation).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/HostSettings.h"
#include "plugin/vst/aeffect.h"

struct Automation {
  int index = 0;
  float value = 0.0f;
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

class HostCallback {
 public:
  HostCallback(HostSettings settings, std::string pluginDirectory);
  ~HostCallback();
  HostCallback(const HostCallback&) = delete;
  HostCallback& operator=(const HostCallback&) = delete;

  // The function handed to the plug-in's entry point. It answers for the one HostCallback that
  // is alive in the process (a plug-in calls it before its effect record exists).
  static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                            void* ptr, float opt);

  // Events the plug-in sent since the last call, copied out of its own (reused) buffers.
  std::vector<VstMidiEvent> takeEvents();
  int otherEventsReceived() const;
  bool wantsMidi() const;
  std::vector<WindowSize> windowSizes() const;
  // The parameter changes the plug-in reported (audioMasterAutomate) since the last call.
  std::vector<Automation> takeAutomations();

 private:
  VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr canDo(const char* text) const;
  VstIntPtr receiveEvents(const VstEvents* events);
  void traceRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt,
                    VstIntPtr result) const;

  const HostSettings settings_;
  const std::string directory_;
  mutable std::mutex mutex_;  // the plug-in may call from its own threads
  std::vector<VstMidiEvent> events_;
  std::vector<WindowSize> windowSizes_;
  std::vector<Automation> automations_;
  int otherEvents_ = 0;
  bool wantsMidi_ = false;
};
