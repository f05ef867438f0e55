// vemo-tool: makes and reads credential bundles under this build's codec key, and packs
// and unpacks packaged core modules. For the people who ship the SDK.
//
// Secrets (the three credentials) are read from a file or standard input, never taken
// from the command line, where other users of the machine could read them.
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bundle.h"
#include "credentials/bundle_format.h"
#include "io.h"
#include "loader/module_format.h"
#include "module_payload.h"
#include "tool_error.h"

namespace {

using vemo::tool::ToolError;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// A credentials file or a bundle is a few hundred bytes; this is far more than either needs.
constexpr size_t kTextLimit = 1024 * 1024;
// The largest module the loader loads (init3 reads everything but the trailer in one read).
constexpr size_t kAssetLimit = vemo::loader::kLargestModuleAsset;
constexpr size_t kPayloadLimit = kAssetLimit - vemo::loader::kModuleFrameSize;

// 1048576 as "    1,048,576 bytes": the limits' column of the usage.
std::string limitColumn(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return std::string(digits.size() < 13 ? 13 - digits.size() : 0, ' ') + digits + " bytes  ";
}

const std::string kUsageText =
    "usage:\n"
    "  vemo-tool bundle make [--in FILE] [--out FILE]\n"
    "      Reads appId, appKey and appSecret, one per line, from FILE or standard input\n"
    "      and writes the credential bundle for NativeUtils.buildEncodeKey (hex text).\n"
    "  vemo-tool bundle read [--in FILE] [--show-secret]\n"
    "      Reads a bundle from FILE or standard input and prints appId and appKey;\n"
    "      appSecret only with --show-secret.\n"
    "  vemo-tool module pack PAYLOAD ASSET\n"
    "      Wraps the module archive PAYLOAD (a zip archive or a dex file) in a 1,024-byte\n"
    "      header and trailer.\n"
    "  vemo-tool module unpack ASSET PAYLOAD\n"
    "      Takes the module archive out of a packaged module.\n"
    "  vemo-tool --version\n"
    "      Prints the SDK version this tool was built with.\n"
    "FILE \"-\" (the default) is standard input or output. Output goes to a regular file or\n"
    "standard output only, and replaces a file once it is written whole. Input is read up to\n"
    "  " + limitColumn(kTextLimit) + "bundle make, bundle read\n"
    "  " + limitColumn(kPayloadLimit) + "module pack\n"
    "  " + limitColumn(kAssetLimit) + "module unpack (the largest asset the loader takes)\n"
    "The codec key is the one this tool was built with (VEMO_CODEC_KEY).\n";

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
  const vemo::tool::Credentials credentials =
      vemo::tool::parseCredentials(vemo::tool::readInput(args.in, kTextLimit, "a credentials file"));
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
  const vemo::tool::DecodedBundle decoded =
      vemo::tool::checkBundle(vemo::tool::readInput(args.in, kTextLimit, "a bundle"));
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

// Why a payload is refused: ART loads a zip archive or a dex file, nothing else.
std::string notLoadable(const std::string& what, size_t size) {
  return what + " (" + std::to_string(size) +
         " bytes) is neither a zip archive nor a dex file, so the module loader would load no classes from it";
}

int modulePack(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {});
  requireWords(args, 2);
  const std::string payload = vemo::tool::readInput(args.words[0], kPayloadLimit, "a module payload");
  if (vemo::tool::payloadKind(payload) == vemo::tool::PayloadKind::kOther) {
    throw ToolError(notLoadable(args.words[0], payload.size()));
  }
  vemo::tool::writeOutput(args.words[1], vemo::loader::packModule(payload), vemo::tool::Readers::kUsual);
  return 0;
}

int moduleUnpack(const std::vector<std::string>& rest) {
  const Arguments args = parse(rest, {});
  requireWords(args, 2);
  const std::string asset = vemo::tool::readInput(args.words[0], kAssetLimit, "a packaged module");
  const std::optional<std::string> payload = vemo::loader::unpackModule(asset);
  if (!payload) {
    throw ToolError("not a packaged module: " + std::to_string(asset.size()) + " bytes, fewer than the " +
                    std::to_string(vemo::loader::kModuleFrameSize) + " of its header and trailer");
  }
  if (vemo::tool::payloadKind(*payload) == vemo::tool::PayloadKind::kOther) {
    throw ToolError(notLoadable("the payload of " + args.words[0], payload->size()));
  }
  vemo::tool::writeOutput(args.words[1], *payload, vemo::tool::Readers::kUsual);
  return 0;
}

// The commands, each under its group.
struct Command {
  const char* group;
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
const Command kCommands[] = {
    {"bundle", "make", bundleMake},
    {"bundle", "read", bundleRead},
    {"module", "pack", modulePack},
    {"module", "unpack", moduleUnpack},
};

int run(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    vemo::tool::writeOutput("-", kUsageText, vemo::tool::Readers::kUsual);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    vemo::tool::writeOutput("-", std::string("vemo-tool ") + VEMO_VERSION + "\n", vemo::tool::Readers::kUsual);
    return 0;
  }
  bool knownGroup = false;
  for (const Command& command : kCommands) {
    if (args[0] != command.group) continue;
    knownGroup = true;
    if (args.size() >= 2 && args[1] == command.name) return command.run({args.begin() + 2, args.end()});
  }
  if (!knownGroup) throw UsageError("unknown command " + args[0]);
  std::string subcommands;
  for (const Command& command : kCommands) {
    if (args[0] == command.group) subcommands += std::string(subcommands.empty() ? "" : " or ") + command.name;
  }
  if (args.size() < 2) throw UsageError("missing subcommand after " + args[0] + " (" + subcommands + ")");
  throw UsageError("unknown command " + args[0] + " " + args[1] + " (" + args[0] + " takes " + subcommands + ")");
}

}  // namespace

int main(int argc, char** argv) {
  // Every error alike: "vemo-tool: error: ..." on standard error; a usage error adds the
  // usage and exits 2, every other failure exits 1.
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "vemo-tool: error: " << e.what() << "\n" << kUsageText;
    return kUsage;
  } catch (const ToolError& e) {
    std::cerr << "vemo-tool: error: " << e.what() << "\n";
    return kFailure;
  } catch (const std::bad_alloc&) {
    std::cerr << "vemo-tool: error: out of memory\n";
    return kFailure;
  } catch (const std::exception& e) {
    std::cerr << "vemo-tool: error: " << e.what() << "\n";
    return kFailure;
  }
}
