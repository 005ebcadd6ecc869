/*
 * Keeps a bounded list of host calls under one mutex. Pushes append in order, and Take copies the
 * list out and leaves the queue empty.
 */
#include "editor/SHostCallQueue.h"

void SHostCallQueue::Push(const SHostCall& call) {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (count_ == kCapacity) {
    overflowed_ = true;
    return;
  }
  calls_[count_++] = call;
}

void SHostCallQueue::PushAutomate(VstInt32 index, float value) { Push(SHostCall{SHostCall::kAutomate, index, value}); }

void SHostCallQueue::PushNotice() { Push(SHostCall{SHostCall::kNotice, 0, 0.0f}); }

int SHostCallQueue::Take(SHostCall (&calls)[kCapacity + 1]) {
  const std::lock_guard<std::mutex> hold(mutex_);
  int n = 0;
  for (; n < count_; ++n) calls[n] = calls_[n];
  // At most kCapacity calls were copied, so n still fits: 32 kept calls and this notice fill all
  // 33 places.
  if (overflowed_) calls[n++] = SHostCall{SHostCall::kNotice, 0, 0.0f};
  count_ = 0;
  overflowed_ = false;
  return n;
}

bool SHostCallQueue::Empty() {
  const std::lock_guard<std::mutex> hold(mutex_);
  return count_ == 0 && !overflowed_;
}
