// The main of the project's GoogleTest programs (test_main.h says how they report).
#include "test_main.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return vemo::testing::runAllTestsReportingSkips();
}
