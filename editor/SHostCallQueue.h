// The host calls the editor owes the host. Event handlers run under the toolkit lock,
// where no host may be called (a host's callback can wait for a thread that waits for the
// lock), so they queue what the host must hear and whoever may call the host later takes
// it. Fixed size: queueing never allocates.
#pragma once

#include <mutex>

#include "plugin/vst/aeffect.h"

struct SHostCall {
  enum Kind : int {
    kAutomate,  // audioMasterAutomate of index with value
    kNotice,    // the routing changed: the re-sent parameter, then audioMasterUpdateDisplay
  };
  Kind kind = kNotice;
  VstInt32 index = 0;
  float value = 0.0f;
};

class SHostCallQueue {
 public:
  static constexpr int kCapacity = 32;

  void PushAutomate(VstInt32 index, float value);
  void PushNotice();
  // Moves every queued call, oldest first, into calls; the number moved. A queue that ran
  // full hands out one notice after what it kept, so the host still re-reads everything.
  int Take(SHostCall (&calls)[kCapacity + 1]);
  bool Empty();

 private:
  void Push(const SHostCall& call);

  std::mutex mutex_;
  SHostCall calls_[kCapacity];
  int count_ = 0;
  bool overflowed_ = false;
};
