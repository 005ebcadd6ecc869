// Counts the allocations of the thread that arms it: every form of operator new and delete
// is replaced for the test program that builds AllocationWatch.cpp in (tests/CMakeLists.txt).
#pragma once

namespace velgate::testing {

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  long Allocations() const;
  long Releases() const;

 private:
  long allocations_;
  long releases_;
};

}  // namespace velgate::testing
