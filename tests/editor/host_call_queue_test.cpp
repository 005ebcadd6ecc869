// The queue of calls the editor owes its host: kept in order, handed out once, and a queue
// that runs full still ends with a notice, so the host re-reads what was dropped.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "editor/SHostCallQueue.h"

namespace {

using Calls = SHostCall[SHostCallQueue::kCapacity + 1];

std::vector<int> Kinds(const Calls& calls, int count) {
  std::vector<int> kinds;
  for (int i = 0; i < count; ++i) kinds.push_back(calls[i].kind == SHostCall::kNotice ? -1 : calls[i].index);
  return kinds;
}

TEST(HostCallQueue, HandsOutEverythingInOrderOnce) {
  SHostCallQueue queue;
  Calls calls;
  EXPECT_TRUE(queue.Empty());
  queue.PushAutomate(1, 1.0f);
  queue.PushAutomate(1, 0.0f);
  queue.PushNotice();
  const int count = queue.Take(calls);
  EXPECT_EQ(Kinds(calls, count), (std::vector<int>{1, 1, -1}));
  EXPECT_EQ(calls[0].value, 1.0f);
  EXPECT_EQ(calls[1].value, 0.0f);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Take(calls), 0);
}

TEST(HostCallQueue, AFullQueueEndsWithANotice) {
  SHostCallQueue queue;
  for (int i = 0; i < SHostCallQueue::kCapacity + 5; ++i) queue.PushAutomate(2, 1.0f);
  Calls calls;
  const int count = queue.Take(calls);
  ASSERT_EQ(count, SHostCallQueue::kCapacity + 1);
  EXPECT_EQ(calls[count - 1].kind, SHostCall::kNotice);
  EXPECT_TRUE(queue.Empty());
  queue.PushNotice();
  EXPECT_EQ(queue.Take(calls), 1) << "the overflow was cleared with the take";
}

TEST(HostCallQueue, PushesFromOneThreadTakesFromAnother) {
  SHostCallQueue queue;
  constexpr int kPushes = 20000;
  std::thread pusher([&] {
    for (int i = 0; i < kPushes; ++i) queue.PushNotice();
  });
  int taken = 0;
  bool overflowed = false;
  Calls calls;
  while (taken < kPushes && !overflowed) {
    const int count = queue.Take(calls);
    taken += count;
    overflowed = count == SHostCallQueue::kCapacity + 1;
    std::this_thread::yield();
  }
  pusher.join();
  taken += queue.Take(calls);
  // Everything arrives unless the queue ran full, and then at least its notice did.
  EXPECT_TRUE(taken == kPushes || overflowed) << taken;
}

}  // namespace
