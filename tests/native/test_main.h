// How the project's GoogleTest programs report to ctest. A case that skips prints one line
//
//   skipped: <Suite>.<Name>: <reason>
//
// which ./dev test gathers and counts; a run in which every case skipped, or that skips
// itself whole (skipRun), exits with kSkippedExitCode, which ctest shows as skipped
// (SKIP_RETURN_CODE), not passed. A run with a failure fails, whatever else it skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace vemo::testing {

constexpr int kSkippedExitCode = 77;

// Prints the line of each skipped case, with the message GTEST_SKIP was given.
class SkipLines : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult& result = *info.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) reason = result.GetTestPartResult(i).message();
    }
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    std::printf("skipped: %s.%s: %s\n", info.test_suite_name(), info.name(), reason.c_str());
    std::fflush(stdout);
  }
};

// RUN_ALL_TESTS, with the skip lines and the exit status above.
inline int runAllTestsReportingSkips() {
  ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  tests.listeners().Append(new SkipLines);
  const int status = RUN_ALL_TESTS();
  if (status == 0 && tests.successful_test_count() == 0 && tests.skipped_test_count() > 0) return kSkippedExitCode;
  return status;
}

// For a program that finds, before any case runs, that it has nothing to test here.
inline int skipRun(const std::string& what, const std::string& reason) {
  std::printf("skipped: %s: %s\n", what.c_str(), reason.c_str());
  return kSkippedExitCode;
}

}  // namespace vemo::testing
