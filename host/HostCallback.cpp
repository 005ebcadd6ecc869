/*
 * Answers the requests a plug-in makes of its VST host and keeps a record of what it asked for.
 * The static callback finds the current HostCallback through a global pointer, logs the request,
 * may wait for the host's thread, then answers and traces. Requests can come from several threads,
 * so the recorded lists and counters are guarded by mutex_, and the host collects them later
 * through the take functions and getters. With blockingCalls set, the host's thread has to keep
 * calling answerWaiting, or requests from other threads stall until their patience runs out.
 */
#include "host/HostCallback.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/OpcodeNames.h"

namespace {

// The static callback has no host object passed to it, so it looks here. One host is active at a
// time: constructing a second one takes over from the first.
std::atomic<HostCallback*> activeHost{nullptr};

// callback compares these by address, not by content, so threadName must return these very
// constants.
constexpr const char* kHostThread = "host";
constexpr const char* kAudioThread = "audio";
constexpr const char* kOtherThread = "other";

// Plug-ins size their buffers for these texts by the interface's limits.
void copyText(void* ptr, const std::string& text, std::size_t capacity) {
  if (ptr == nullptr) return;
  char* const out = static_cast<char*>(ptr);
  // capacity includes the closing zero: with 64, at most 63 characters are copied and the rest is
  // cut off.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about "\"" + text + "\"".
std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
  return out;
}

// A text pointer from a plug-in, shown in a trace at most this long.
std::string shownText(const void* ptr) {
  if (ptr == nullptr) return "null";
  const char* const text = static_cast<const char*>(ptr);
  return quoted(std::string(text, strnlen(text, 256)));
}

bool requestCarriesText(VstInt32 opcode) {
  return opcode == audioMasterCanDo || opcode == audioMasterGetVendorString ||
         opcode == audioMasterGetProductString;
}

}  // namespace

HostCallback::HostCallback(HostSettings settings, std::string pluginDirectory)
    : settings_(std::move(settings)), directory_(std::move(pluginDirectory)) {
  activeHost.store(this);
}

HostCallback::~HostCallback() {
  HostCallback* expected = this;
  // Clears the pointer only if it still points to this object; a host constructed later stays
  // active.
  activeHost.compare_exchange_strong(expected, nullptr);
}

VstIntPtr HostCallback::callback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 index,
                                 VstIntPtr value, void* ptr, float opt) {
  HostCallback* const host = activeHost.load();
  if (host == nullptr) return 0;
  const char* const thread = host->threadName();
  if (host->settings_.logCalls) {
    // The lock ends with this block because waitForAnswer and answer take mutex_ themselves.
    // Logging comes before the wait, so a request that times out is on record too.
    const std::lock_guard lock(host->mutex_);
    host->calls_.push_back({opcode, index, opt, thread});
  }
  // The audio thread's own requests never wait for the GUI, in any host.
  const bool audioRequest = opcode == audioMasterProcessEvents || opcode == audioMasterGetTime;
  // The host's thread is exempt because it is the one that must give the answer; waiting here, it
  // would wait for itself. Other requests from the audio thread, such as audioMasterAutomate, do
  // wait.
  if (host->settings_.blockingCalls && thread != kHostThread && !audioRequest) host->waitForAnswer(opcode);
  const VstIntPtr result = host->answer(opcode, index, value, ptr, opt);
  if (host->settings_.trace) host->traceRequest(opcode, index, value, ptr, opt, result);
  return result;
}

VstIntPtr HostCallback::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion:
      return settings_.hostVersion;
    case audioMasterGetProductString:
      copyText(ptr, settings_.product, kVstMaxProductStrLen);
      return ptr != nullptr ? 1 : 0;
    case audioMasterGetVendorString:
      copyText(ptr, settings_.vendor, kVstMaxVendorStrLen);
      return ptr != nullptr ? 1 : 0;
    case audioMasterGetVendorVersion:
      return settings_.vendorVersion;
    case audioMasterGetDirectory:
      // The plug-in gets a pointer into directory_, which is valid only while this object lives
      // and the string is unchanged.
      return reinterpret_cast<VstIntPtr>(directory_.c_str());
    case audioMasterCanDo:
      return ptr != nullptr ? canDo(static_cast<const char*>(ptr)) : 0;
    case audioMasterWantMidi: {
      const std::lock_guard lock(mutex_);
      wantsMidi_ = true;
      return 1;
    }
    case audioMasterProcessEvents:
      return receiveEvents(static_cast<const VstEvents*>(ptr));
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(settings_.sampleRate);
    case audioMasterGetBlockSize:
      return settings_.blockSize;
    case audioMasterGetTime:  // no transport: plug-ins take a null time record as "unknown"
      return 0;
    case audioMasterSizeWindow: {
      if (!settings_.canSizeWindow) return 0;
      const std::lock_guard lock(mutex_);
      // The request is noted, not carried out here: index is the width and value the height.
      windowSizes_.push_back({index, static_cast<int>(value)});
      return 1;
    }
    case audioMasterAutomate: {  // kept until the command reports it
      const std::lock_guard lock(mutex_);
      automations_.push_back({index, opt});
      return 1;
    }
    default:
      return 0;
  }
}

// Follows the VST convention: 1 is yes, -1 is no and 0 is don't know. The "sizeWindow" reply uses
// the same setting as audioMasterSizeWindow, so promise and behaviour agree.
VstIntPtr HostCallback::canDo(const char* text) const {
  static constexpr const char* kYes[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                         "receiveVstMidiEvent"};
  const std::string asked(text, strnlen(text, 256));
  for (const char* yes : kYes) {
    if (asked == yes) return 1;
  }
  if (asked == "sizeWindow") return settings_.canSizeWindow ? 1 : -1;
  return 0;
}

VstIntPtr HostCallback::receiveEvents(const VstEvents* events) {
  if (events == nullptr) return 0;
  const std::lock_guard lock(mutex_);
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    // The list is as long as numEvents says, beyond the declared array of two.
    const VstEvent* const event =
        reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(events) +
                                           offsetof(VstEvents, events))[i];
    if (event == nullptr) continue;
    if (event->type != kVstMidiType) {
      ++otherEvents_;
      continue;
    }
    VstMidiEvent copy{};
    // Copied whole because the event belongs to the plug-in and may be gone once the call returns.
    // The type test above has to come first: other kinds of event need not have this layout.
    std::memcpy(&copy, event, sizeof copy);
    events_.push_back(copy);
  }
  return 1;
}

std::vector<VstMidiEvent> HostCallback::takeEvents() {
  const std::lock_guard lock(mutex_);
  std::vector<VstMidiEvent> taken;
  // Swapping with an empty list hands over the events in order of arrival and leaves none behind,
  // so an event is delivered once. takeAutomations and takeCalls work the same way.
  taken.swap(events_);
  return taken;
}

int HostCallback::otherEventsReceived() const {
  const std::lock_guard lock(mutex_);
  return otherEvents_;
}

bool HostCallback::wantsMidi() const {
  const std::lock_guard lock(mutex_);
  return wantsMidi_;
}

std::vector<Automation> HostCallback::takeAutomations() {
  const std::lock_guard lock(mutex_);
  std::vector<Automation> taken;
  taken.swap(automations_);
  return taken;
}

std::vector<CallRecord> HostCallback::takeCalls() {
  const std::lock_guard lock(mutex_);
  std::vector<CallRecord> taken;
  taken.swap(calls_);
  return taken;
}

void HostCallback::setAudioThread(std::thread::id id) {
  const std::lock_guard lock(mutex_);
  audioThread_ = id;
}

const char* HostCallback::threadName() const {
  const std::thread::id self = std::this_thread::get_id();
  // The host's thread is tested first, so it stays "host" even if setAudioThread was given its id,
  // and then it does not wait in callback.
  if (self == hostThread_) return kHostThread;
  const std::lock_guard lock(mutex_);
  return self == audioThread_ ? kAudioThread : kOtherThread;
}

void HostCallback::answerWaiting() {
  {
    const std::lock_guard lock(mutex_);
    // Counting under the lock keeps a waiter from missing the change between its test and its
    // sleep. One call releases all threads waiting at that moment.
    ++answers_;
  }
  answered_.notify_all();
}

void HostCallback::waitForAnswer(VstInt32 opcode) {
  std::unique_lock lock(mutex_);
  // Only an answer given after this point counts: if answers_ is 7 here, the wait ends once it is
  // 8. Waking up without a new answer does not end it. After a timeout the callback still answers
  // the request.
  const unsigned long asked = answers_;
  if (answered_.wait_for(lock, kAnswerPatience, [&] { return answers_ != asked; })) return;
  ++unanswered_;
  std::fprintf(stderr, "velgate-host: %s from another thread: the host's thread did not answer in %lld s\n",
               hostOpcodeName(opcode).c_str(), static_cast<long long>(kAnswerPatience.count()));
}

int HostCallback::unansweredCalls() const {
  const std::lock_guard lock(mutex_);
  return unanswered_;
}

std::vector<WindowSize> HostCallback::windowSizes() const {
  const std::lock_guard lock(mutex_);
  // Returns a copy and keeps the list, unlike the take functions, so a later call shows the
  // earlier sizes again.
  return windowSizes_;
}

void HostCallback::traceRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt, VstIntPtr result) const {
  std::string argument;
  if (opcode == audioMasterCanDo) {
    argument = std::string(" ").append(shownText(ptr));
  } else if (requestCarriesText(opcode)) {
    // Runs after answer, so the buffer already holds the text the host wrote; the arrow marks it
    // as output, while the question of a canDo is shown without one.
    argument = std::string(" -> ").append(shownText(ptr));
  } else if (opcode == audioMasterProcessEvents && ptr != nullptr) {
    argument = " events=" + std::to_string(static_cast<const VstEvents*>(ptr)->numEvents);
  }
  std::string shownResult = std::to_string(result);
  // The result is a pointer here, so the directory itself is shown instead of a bare number.
  if (opcode == audioMasterGetDirectory) shownResult = quoted(directory_);
  std::fprintf(stderr, "trace: plug-in -> host %s index=%d value=%" PRIdPTR " opt=%g%s = %s\n",
               hostOpcodeName(opcode).c_str(), index, value, static_cast<double>(opt),
               argument.c_str(), shownResult.c_str());
}
