// Runs the shared object's load and unload sequence around the whole test program, as
// loading velgate-router.so does, so the entry point sees a filled system record.
#include <gtest/gtest.h>

#include "plugin/ProcessObjects.h"

namespace {

class ProcessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { LoadProcessObjects(); }
  void TearDown() override { UnloadProcessObjects(); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);

}  // namespace
