// The host side of the plug-in's callback: identity answers, capabilities, and the records of
// what the plug-in asked for (events it sent, window sizes, automation).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/HostSettings.h"
#include "plugin/vst/aeffect.h"

struct Automation {
  int index = 0;
  float value = 0.0f;
};

// One callback as the plug-in made it, with the thread it came on.
struct CallRecord {
  VstInt32 opcode = 0;
  VstInt32 index = 0;
  float opt = 0.0f;
  const char* thread = "host";  // "host", "audio" or "other"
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
  // Every callback since the last call, in order. The host's thread is the one that made
  // this object; the audio thread is named by the command that runs one.
  std::vector<CallRecord> takeCalls();
  void setAudioThread(std::thread::id id);
  // With blocking calls: lets every callback that waits for the host's thread go on.
  // Called by the host's thread whenever it is free.
  void answerWaiting();
  // Callbacks that were never answered (each gave up after kAnswerPatience).
  int unansweredCalls() const;
  static constexpr auto kAnswerPatience = std::chrono::seconds(5);

 private:
  VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr canDo(const char* text) const;
  VstIntPtr receiveEvents(const VstEvents* events);
  const char* threadName() const;
  void waitForAnswer(VstInt32 opcode);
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
  const std::thread::id hostThread_ = std::this_thread::get_id();
  std::thread::id audioThread_;
  std::vector<CallRecord> calls_;
  std::condition_variable answered_;
  unsigned long answers_ = 0;  // how often the host's thread answered
  int unanswered_ = 0;
};
