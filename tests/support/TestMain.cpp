// The main function of every test program. Google Test's own ends with exit status 0 when
// tests were skipped, so ctest would count a program that skipped as passed: this one says
// so on a line of its own (which ctest's SKIP_REGULAR_EXPRESSION looks for) when no test
// failed and at least one was skipped. A failure anywhere prints no such line.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (!unit.Passed() || unit.skipped_test_count() == 0) return;
    std::printf("velgate-tests: %d of %d tests skipped, none failed\n", unit.skipped_test_count(),
                unit.total_test_count());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReport);
  return RUN_ALL_TESTS();
}
