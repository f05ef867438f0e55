// Runs every benchmark once, in one process (run it pinned to one core), then prints the
// ratios that matter: ours against the independent implementation next to it.
//
// Results go to standard error: standard output carries the TEA buffer encryptor's
// progress lines and is meant for /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "crypto/sm4_internal.h"
#include "ratios.h"

namespace {

// The console report, plus every run's throughput kept by name for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (!run.error_occurred && it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }

  void printRatios(std::ostream& out) const {
    out << "\nratios (throughput, higher is better for ours):\n";
    for (const vemo::bench::Ratio& ratio : vemo::bench::ratios()) {
      const auto ours = rates_.find(ratio.ours), other = rates_.find(ratio.other);
      if (ours == rates_.end() || other == rates_.end()) continue;
      char target[32] = "";
      if (ratio.target > 0) std::snprintf(target, sizeof target, "(target %s %.2f)", ratio.atLeast ? ">=" : "<=", ratio.target);
      char line[256];
      std::snprintf(line, sizeof line, "  %-52s %6.2f  %s\n", ratio.label, ours->second / other->second, target);
      out << line;
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  std::cerr << "SM4 path in use (Sm4/*/Ours): " << vemo::sm4::activePath().name << "\n";
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(std::cerr);
  benchmark::Shutdown();
  return 0;
}
