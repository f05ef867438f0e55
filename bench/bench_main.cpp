// Runs every benchmark in one process (run it pinned to one core), interleaved: each is run
// several times, the runs of all of them shuffled together, so that a change in the
// machine's load falls on all alike; each figure is the median of its runs, in CPU time of
// the benchmark's thread. Then the SM4 tables (time per byte by operation, size and
// implementation) and the ratios that matter: ours against the independent implementation
// next to it.
//
// Results go to standard error: standard output carries the TEA buffer encryptor's
// progress lines and is meant for /dev/null.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "crypto/sm4_internal.h"
#include "ratios.h"

namespace {

// Medians only: bytes per second and SM4's ns/B, by benchmark name (without the
// "_median" the library appends).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string name = run.run_name.str();
      if (const auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) rates_[name] = it->second.value;
      if (const auto it = run.counters.find("ns/B"); it != run.counters.end()) nsPerByte_[name] = it->second.value;
    }
  }

  // One table per operation: a row per size, a column per implementation.
  void printSm4Tables(std::ostream& out) const {
    const char* ops[] = {"EcbEncrypt", "EcbDecrypt", "CbcEncrypt", "CbcDecrypt"};
    const char* sizes[] = {"16", "64", "256", "4096", "65536"};
    std::vector<std::string> columns = {"Ours"};
    for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
      if (vemo::sm4::offered(*path)) columns.push_back(std::string("path:") + path->name);
    }
    columns.push_back("OpenSSL");
    columns.push_back("libgcrypt");
    out << "\nSM4, ns per byte (median CPU time; lower is better; Ours = sm4.h on "
        << vemo::sm4::activePath().name << ")\n";
    for (const char* op : ops) {
      char line[512];
      int at = std::snprintf(line, sizeof line, "  %-12s", op);
      for (const std::string& column : columns) {
        const std::string label = column.rfind("path:", 0) == 0 ? column.substr(5) : column;
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %11s", label.c_str());
      }
      out << line << "\n";
      for (const char* size : sizes) {
        at = std::snprintf(line, sizeof line, "  %10s B", size);
        for (const std::string& column : columns) {
          const auto it = nsPerByte_.find(std::string("Sm4/") + op + "/" + size + "/" + column);
          if (it == nsPerByte_.end()) {
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %11s", "-");
          } else {
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %11.3f", it->second);
          }
        }
        out << line << "\n";
      }
    }
  }

  void printRatios(std::ostream& out) const {
    out << "\nratios (throughput, higher is better for ours):\n";
    for (const vemo::bench::Ratio& ratio : vemo::bench::ratios()) {
      const double ours = throughput(ratio.ours), other = throughput(ratio.other);
      if (ours <= 0 || other <= 0) continue;
      char target[32] = "";
      if (ratio.target > 0) std::snprintf(target, sizeof target, "(target %s %.2f)", ratio.atLeast ? ">=" : "<=", ratio.target);
      char line[256];
      std::snprintf(line, sizeof line, "  %-60s %6.2f  %s\n", ratio.label, ours / other, target);
      out << line;
    }
  }

 private:
  double throughput(const std::string& name) const {
    if (const auto it = rates_.find(name); it != rates_.end()) return it->second;
    if (const auto it = nsPerByte_.find(name); it != nsPerByte_.end() && it->second > 0) return 1 / it->second;
    return 0;
  }

  std::map<std::string, double> rates_;
  std::map<std::string, double> nsPerByte_;
};

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=7";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.02";
  for (char* flag : {repetitions, interleave, aggregates, minTime}) {
    const std::string name(flag, std::strchr(flag, '=') - flag);
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], name.c_str(), name.size()) == 0;
    if (!given) args.insert(args.begin() + 1, flag);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  std::cerr << "SM4 path in use (Sm4/*/Ours): " << vemo::sm4::activePath().name << "\n";
  // Which libgcrypt the dynamic loader found: the system's, or the one `./dev bench` runs
  // this program with.
  std::cerr << "libgcrypt " << gcry_check_version(nullptr) << ", OpenSSL " << OpenSSL_version(OPENSSL_VERSION_STRING)
            << "\n";
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSm4Tables(std::cerr);
  reporter.printRatios(std::cerr);
  benchmark::Shutdown();
  return 0;
}
