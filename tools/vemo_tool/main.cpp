// vemo-tool: makes and reads credential bundles under this build's codec key, and packs
// and unpacks packaged core modules. For the people who ship the SDK.
//
// Secrets (the three credentials) are read from a file or standard input, never taken
// from the command line, where other users of the machine could read them.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bundle.h"
#include "credentials/bundle_format.h"
#include "io.h"
#include "loader/module_format.h"
#include "tool_error.h"

namespace {

using vemo::tool::ToolError;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage:\n"
    "  vemo-tool bundle make [--in FILE] [--out FILE]\n"
    "      Reads appId, appKey and appSecret, one per line, from FILE or standard input\n"
    "      and writes the credential bundle for NativeUtils.buildEncodeKey (hex text).\n"
    "  vemo-tool bundle read [--in FILE] [--show-secret]\n"
    "      Reads a bundle from FILE or standard input and prints appId and appKey;\n"
    "      appSecret only with --show-secret.\n"
    "  vemo-tool module pack PAYLOAD ASSET\n"
    "      Wraps the module archive PAYLOAD in a 1,024-byte header and trailer.\n"
    "  vemo-tool module unpack ASSET PAYLOAD\n"
    "      Takes the module archive out of a packaged module.\n"
    "  vemo-tool --version\n"
    "      Prints the SDK version this tool was built with.\n"
    "FILE \"-\" (the default) is standard input or output. The codec key is the one this\n"
    "tool was built with (VEMO_CODEC_KEY).\n";

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Options of the form --name VALUE and --flag, and positional words.
struct Arguments {
  std::vector<std::string> words;
  std::string in = "-";
  std::string out = "-";
  bool showSecret = false;
};

Arguments parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed) {
  Arguments parsed;
  const auto isAllowed = [&](const std::string& option) {
    for (const std::string& a : allowed) {
      if (a == option) return true;
    }
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      parsed.words.push_back(arg);
      continue;
    }
    if (!isAllowed(arg)) throw UsageError("unknown option " + arg);
    if (arg == "--show-secret") {
      parsed.showSecret = true;
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
    (arg == "--in" ? parsed.in : parsed.out) = args[++i];
  }
  return parsed;
}

void requireWords(const Arguments& args, size_t count) {
  if (args.words.size() != count) {
    throw UsageError("expected " + std::to_string(count) + " file name(s), got " + std::to_string(args.words.size()));
  }
}

int bundleMake(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {"--in", "--out"});
  requireWords(args, 0);
  if (vemo::tool::readableByOthers(args.in)) {
    std::cerr << "vemo-tool: warning: " << args.in << " is readable by other users\n";
  }
  const vemo::tool::Credentials credentials = vemo::tool::parseCredentials(vemo::tool::readInput(args.in));
  const std::string bundle = vemo::credentials::makeBundle(credentials);
  // The bundle must read back as what went in, the way buildEncodeKey will read it.
  const vemo::tool::DecodedBundle check = vemo::tool::checkBundle(bundle);
  if (check.credentials.appId != credentials.appId || check.credentials.appKey != credentials.appKey ||
      check.credentials.appSecret != credentials.appSecret || check.ignoredPieces != 0) {
    throw ToolError("internal error: the bundle does not read back as the credentials it was made of");
  }
  // A bundle gives the credentials to anyone with this tool: only its owner may read it.
  vemo::tool::writeOutput(args.out, bundle + "\n", vemo::tool::Readers::kOwnerOnly);
  return 0;
}

int bundleRead(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {"--in", "--show-secret"});
  requireWords(args, 0);
  const vemo::tool::DecodedBundle decoded = vemo::tool::checkBundle(vemo::tool::readInput(args.in));
  const auto text = [](const vemo::SecretString& credential) { return std::string(credential.view()); };
  std::string report = "appId: " + text(decoded.credentials.appId) + "\nappKey: " + text(decoded.credentials.appKey) + "\n";
  if (args.showSecret) {
    report += "appSecret: " + text(decoded.credentials.appSecret) + "\n";
  } else {
    report += "appSecret: (" + std::to_string(decoded.credentials.appSecret.size()) +
              " bytes, hidden; --show-secret prints it)\n";
  }
  if (decoded.ignoredPieces > 0) {
    report += "note: " + std::to_string(decoded.ignoredPieces) + " further piece(s) follow, which the library ignores\n";
  }
  vemo::tool::writeOutput("-", report, vemo::tool::Readers::kOwnerOnly);
  return 0;
}

int modulePack(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {});
  requireWords(args, 2);
  vemo::tool::writeOutput(args.words[1], vemo::loader::packModule(vemo::tool::readInput(args.words[0])),
                          vemo::tool::Readers::kUsual);
  return 0;
}

int moduleUnpack(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {});
  requireWords(args, 2);
  const std::string asset = vemo::tool::readInput(args.words[0]);
  const std::optional<std::string> payload = vemo::loader::unpackModule(asset);
  if (!payload) {
    throw ToolError("not a packaged module: " + std::to_string(asset.size()) + " bytes, fewer than the " +
                    std::to_string(vemo::loader::kModuleFrameSize) + " of its header and trailer");
  }
  vemo::tool::writeOutput(args.words[1], *payload, vemo::tool::Readers::kUsual);
  return 0;
}

int run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsageText;
    return args.empty() ? kUsage : 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vemo-tool " << VEMO_VERSION << "\n";
    return 0;
  }
  if (args.size() < 2) throw UsageError("missing subcommand after " + args[0]);
  const std::string command = args[0] + " " + args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  if (command == "bundle make") return bundleMake(rest);
  if (command == "bundle read") return bundleRead(rest);
  if (command == "module pack") return modulePack(rest);
  if (command == "module unpack") return moduleUnpack(rest);
  throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "vemo-tool: " << e.what() << "\n" << kUsageText;
    return kUsage;
  } catch (const ToolError& e) {
    std::cerr << "vemo-tool: error: " << e.what() << "\n";
    return kFailure;
  } catch (const std::exception& e) {
    std::cerr << "vemo-tool: error: " << e.what() << "\n";
    return kFailure;
  }
}
