// SM4: the standard's examples, the properties of the ECB and CBC interface, random
// messages cross-checked byte for byte against OpenSSL's SM4, and every path this build has
// against the portable one.
//
// sm4.h's functions take the path chosen for the process. ctest runs this program once as
// the CPU chooses, without the path tests, and once more for each path of builtPaths()
// forced through VEMO_SM4_PATH (tests/native/sm4_paths.cmake), where the path tests cover
// that path alone; a path this CPU lacks skips the whole run. The path tests call the path
// directly. On x86 the same tests run once more over the GFNI paths' models
// (sm4_gfni_model.h: Models/*, in the run without a forced path), and which paths CPUs
// other than this one offer is checked from their CPUID and XCR0 values (Sm4CpuTest).
//
//     vemo_sm4_tests [gtest flags]   the tests, reported as test_main.h says
//     vemo_sm4_tests --paths         one line per path of this build: its name, and
//                                    "constant-time" or "table"
//     vemo_sm4_tests --chosen        the name of the path this CPU gets (ctest knows some
//                                    CPUs' answers)
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "crypto/sm4_internal.h"
#if defined(__x86_64__) || defined(__i386__)
#include "sm4_gfni_model.h"
#endif
#include "stack_depth.h"
#include "test_bytes.h"
#include "test_main.h"
#include "vemoCpp/sm4.h"

namespace {

using vemo::testing::Bytes;
using vemo::testing::fromHex;
using vemo::testing::randomBytes;

// The standard's example: key and plaintext are the same 16 bytes.
const Bytes kExample = fromHex("0123456789abcdeffedcba9876543210");

sm4_ctx encContext(const Bytes& key) {
  sm4_ctx ctx;
  sm4_setkey_enc(&ctx, key.data());
  return ctx;
}

sm4_ctx decContext(const Bytes& key) {
  sm4_ctx ctx;
  sm4_setkey_dec(&ctx, key.data());
  return ctx;
}

// ---- The standard's examples ---------------------------------------------------------

TEST(Sm4StandardTest, FirstExampleEncryptsAndDecrypts) {
  const sm4_ctx enc = encContext(kExample), dec = decContext(kExample);
  Bytes out(16), back(16);
  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 16, kExample.data(), out.data());
  EXPECT_EQ(out, fromHex("681edf34d206965e86b3e94f536e4246"));
  sm4_crypt_ecb(&dec, SM4_MODE_DECRYPT, 16, out.data(), back.data());
  EXPECT_EQ(back, kExample);
}

TEST(Sm4StandardTest, SecondExampleMillionEncryptionsAndBack) {
  const sm4_ctx enc = encContext(kExample), dec = decContext(kExample);
  Bytes block = kExample;
  for (int i = 0; i < 1000000; ++i) sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 16, block.data(), block.data());
  EXPECT_EQ(block, fromHex("595298c7c6fd271f0402f804c33d3f66"));
  for (int i = 0; i < 1000000; ++i) sm4_crypt_ecb(&dec, SM4_MODE_DECRYPT, 16, block.data(), block.data());
  EXPECT_EQ(block, kExample);
}

// rk(0)..rk(31) of the example key, as the standard's first example lists them (also in
// draft-ribose-cfrg-sm4, appendix A.1).
const uint32_t kExampleRoundKeys[32] = {
    0xf12186f9, 0x41662b61, 0x5a6ab19a, 0x7ba92077, 0x367360f4, 0x776a0c61, 0xb6bb89b3, 0x24763151,
    0xa520307c, 0xb7584dbd, 0xc30753ed, 0x7ee55b57, 0x6988608c, 0x30d895b7, 0x44ba14af, 0x104495a1,
    0xd120b428, 0x73b55fa3, 0xcc874966, 0x92244439, 0xe89e641f, 0x98ca015a, 0xc7159060, 0x99e1fd2e,
    0xb79bd80c, 0x1d2115b0, 0x0e228aeb, 0xf1780c81, 0x428d3654, 0x62293496, 0x01cf72e5, 0x9124a012,
};

TEST(Sm4StandardTest, RoundKeysOfTheExampleKeyAndTheirReversal) {
  const sm4_ctx enc = encContext(kExample), dec = decContext(kExample);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(enc.round_keys[i], kExampleRoundKeys[i]) << "rk" << i;
    EXPECT_EQ(dec.round_keys[i], kExampleRoundKeys[31 - i]) << i;
  }
  EXPECT_EQ(enc.mode, 1);
  EXPECT_EQ(dec.mode, 1);
}

TEST(Sm4StandardTest, PortableBlockIsTheInterfacesBlock) {
  Bytes out(16);
  vemo::sm4::sm4_crypt_block(encContext(kExample).round_keys, kExample.data(), out.data());
  EXPECT_EQ(out, fromHex("681edf34d206965e86b3e94f536e4246"));
}

// sm4.h's functions run the path VEMO_SM4_PATH forces (main makes sure this CPU offers it),
// else the first of the build's paths that the CPU offers.
TEST(Sm4ActivePathTest, IsTheForcedOneOrTheCpusBest) {
  const char* forced = std::getenv("VEMO_SM4_PATH");
  const vemo::sm4::Path& active = vemo::sm4::activePath();
  if (forced != nullptr) {
    EXPECT_STREQ(active.name, forced);
    return;
  }
  for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
    if (vemo::sm4::offered(*path)) {
      EXPECT_EQ(&active, path) << active.name << " chosen, not " << path->name;
      return;
    }
  }
  ADD_FAILURE() << "this CPU offers no path, not even the portable one";
}

#if defined(__x86_64__) || defined(__i386__)
// Which paths a CPU offers, from what CPUID and XCR0 report; the machine the tests run on
// shows only its own CPU, so the others are given here.
struct CpuCase {
  const char* cpu;
  uint32_t leaf1Ecx, leaf7Ebx, leaf7Ecx;
  uint64_t xcr0;
  std::vector<std::string> paths;
};

constexpr uint32_t kLeaf1Ssse3 = 1u << 9, kLeaf1Aes = 1u << 25, kLeaf1OsXsave = 1u << 27;
constexpr uint32_t kLeaf7Avx2 = 1u << 5, kLeaf7Avx512F = 1u << 16, kLeaf7Avx512Bw = 1u << 30, kLeaf7Avx512Vl = 1u << 31;
constexpr uint32_t kLeaf7Gfni = 1u << 8;
constexpr uint32_t kLeaf1AesCpu = kLeaf1Ssse3 | kLeaf1Aes | kLeaf1OsXsave;
constexpr uint32_t kLeaf7Avx512 = kLeaf7Avx2 | kLeaf7Avx512F | kLeaf7Avx512Bw | kLeaf7Avx512Vl;

class Sm4CpuTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(Sm4CpuTest, OffersThePathsItsFeaturesAllow) {
  const CpuCase& c = GetParam();
  const unsigned features = vemo::sm4::x86CpuFeatures(c.leaf1Ecx, c.leaf7Ebx, c.leaf7Ecx, c.xcr0);
  std::vector<std::string> names;
  for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
    if ((path->needs & features) == path->needs) names.push_back(path->name);
  }
  EXPECT_EQ(names, c.paths) << c.cpu;
}

INSTANTIATE_TEST_SUITE_P(
    Cpus, Sm4CpuTest,
    ::testing::Values(
        CpuCase{"AES-NI and AVX2, no GFNI (AMD Zen 2 and 3)", kLeaf1AesCpu, kLeaf7Avx2, 0, 0x7,
                {"aesni-avx2", "aesni", "portable"}},
        CpuCase{"GFNI and AVX-512 (Intel Ice Lake on, AMD Zen 4 on)", kLeaf1AesCpu, kLeaf7Avx512, kLeaf7Gfni, 0xe7,
                {"gfni-avx512", "gfni-avx2", "aesni-avx2", "aesni-gfni", "aesni", "portable"}},
        CpuCase{"GFNI and AVX2, no AVX-512 (Intel Alder Lake-N)", kLeaf1AesCpu, kLeaf7Avx2, kLeaf7Gfni, 0x7,
                {"gfni-avx2", "aesni-avx2", "aesni-gfni", "aesni", "portable"}},
        CpuCase{"AVX-512, the OS saving neither opmask nor 512-bit registers", kLeaf1AesCpu, kLeaf7Avx512, kLeaf7Gfni, 0x7,
                {"gfni-avx2", "aesni-avx2", "aesni-gfni", "aesni", "portable"}},
        CpuCase{"AVX-512, the OS saving the opmask registers but not ZMM16-31", kLeaf1AesCpu, kLeaf7Avx512, kLeaf7Gfni, 0x67,
                {"gfni-avx2", "aesni-avx2", "aesni-gfni", "aesni", "portable"}},
        CpuCase{"AVX-512F without BW and VL", kLeaf1AesCpu, kLeaf7Avx2 | kLeaf7Avx512F, kLeaf7Gfni, 0xe7,
                {"gfni-avx2", "aesni-avx2", "aesni-gfni", "aesni", "portable"}},
        CpuCase{"GFNI without AVX (Intel Tremont)", kLeaf1Ssse3 | kLeaf1Aes, 0, kLeaf7Gfni, 0,
                {"aesni-gfni", "aesni", "portable"}},
        CpuCase{"AVX2, the OS saving no YMM registers", kLeaf1AesCpu, kLeaf7Avx2, 0, 0x3, {"aesni", "portable"}},
        CpuCase{"no AES-NI", kLeaf1Ssse3 | kLeaf1OsXsave, kLeaf7Avx512, kLeaf7Gfni, 0xe7, {"portable"}}),
    [](const ::testing::TestParamInfo<CpuCase>& info) { return "Cpu" + std::to_string(info.index); });
#endif

// ---- Interface properties -------------------------------------------------------------

TEST(Sm4InterfaceTest, EcbIgnoresTheModeArgument) {
  const sm4_ctx enc = encContext(kExample);
  const Bytes in = randomBytes(80, 1);
  Bytes reference(80);
  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 80, in.data(), reference.data());
  for (int mode : {0, 2, -1, 12345}) {
    Bytes out(80);
    sm4_crypt_ecb(&enc, mode, 80, in.data(), out.data());
    EXPECT_EQ(out, reference) << mode;
  }
}

// Null buffers would crash if touched; the chaining value must stay as it was.
TEST(Sm4InterfaceTest, ZeroAndNegativeLengthsTouchNothing) {
  const sm4_ctx enc = encContext(kExample), dec = decContext(kExample);
  for (int length : {0, -1, -16, -2147483647 - 1}) {
    Bytes iv = kExample;
    sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, length, nullptr, nullptr);
    sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, length, iv.data(), nullptr, nullptr);
    sm4_crypt_cbc(&dec, SM4_MODE_DECRYPT, length, iv.data(), nullptr, nullptr);
    EXPECT_EQ(iv, kExample) << length;
  }
}

// 17 bytes are processed as two whole blocks: 32 bytes read and written, no more.
TEST(Sm4InterfaceTest, PartialLastBlockCountsWhole) {
  const sm4_ctx enc = encContext(kExample), dec = decContext(kExample);
  const Bytes in = randomBytes(32, 2);
  Bytes ecb32(32);
  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 32, in.data(), ecb32.data());
  Bytes out(48, 0xEE);
  sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, 17, in.data(), out.data());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), ecb32);
  EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(16, 0xEE));

  Bytes iv(16, 0x33), cbc32(32);
  sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, 32, iv.data(), in.data(), cbc32.data());
  for (int mode : {SM4_MODE_ENCRYPT, SM4_MODE_DECRYPT}) {
    const sm4_ctx& ctx = mode == SM4_MODE_ENCRYPT ? enc : dec;
    const Bytes& source = mode == SM4_MODE_ENCRYPT ? in : cbc32;
    Bytes chain(16, 0x33), cbcOut(48, 0xEE);
    sm4_crypt_cbc(&ctx, mode, 17, chain.data(), source.data(), cbcOut.data());
    EXPECT_EQ(Bytes(cbcOut.begin(), cbcOut.begin() + 32), mode == SM4_MODE_ENCRYPT ? cbc32 : in) << mode;
    EXPECT_EQ(Bytes(cbcOut.begin() + 32, cbcOut.end()), Bytes(16, 0xEE)) << mode;
    EXPECT_EQ(chain, Bytes(cbc32.begin() + 16, cbc32.end())) << mode;
  }
}

// ---- Against OpenSSL ------------------------------------------------------------------

enum class Op { kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt };

struct OpCase {
  const char* name;
  Op op;
};

bool decrypts(Op op) { return op == Op::kEcbDecrypt || op == Op::kCbcDecrypt; }

sm4_ctx contextFor(Op op, const Bytes& key) { return decrypts(op) ? decContext(key) : encContext(key); }

const auto kAllOps = ::testing::Values(OpCase{"EcbEncrypt", Op::kEcbEncrypt}, OpCase{"EcbDecrypt", Op::kEcbDecrypt},
                                       OpCase{"CbcEncrypt", Op::kCbcEncrypt}, OpCase{"CbcDecrypt", Op::kCbcDecrypt});

std::string opName(const ::testing::TestParamInfo<OpCase>& info) { return info.param.name; }

Bytes viaOpenSsl(Op op, const Bytes& key, const Bytes& iv, const Bytes& in) {
  const bool cbc = op == Op::kCbcEncrypt || op == Op::kCbcDecrypt;
  const bool encrypt = !decrypts(op);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 16);
  int length = 0, finalLength = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cbc ? EVP_sm4_cbc() : EVP_sm4_ecb(), nullptr, key.data(), cbc ? iv.data() : nullptr,
                              encrypt ? 1 : 0), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + length, &finalLength), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(length + finalLength));
  return out;
}

// Ours over `data` in place or not, in calls of `pieces` block-aligned parts sharing one
// chaining buffer. Returns the output; `iv` ends as the chaining value.
Bytes viaOurs(Op op, const Bytes& key, Bytes& iv, const Bytes& in, bool inPlace, size_t pieces) {
  const sm4_ctx ctx = contextFor(op, key);
  const int mode = decrypts(op) ? SM4_MODE_DECRYPT : SM4_MODE_ENCRYPT;
  Bytes out = inPlace ? in : Bytes(in.size());
  const unsigned char* source = inPlace ? out.data() : in.data();
  const size_t blocks = in.size() / 16;
  size_t done = 0;
  for (size_t p = 0; p < pieces; ++p) {
    const size_t upTo = blocks * (p + 1) / pieces;
    const int length = static_cast<int>((upTo - done) * 16);
    if (op == Op::kEcbEncrypt || op == Op::kEcbDecrypt) {
      sm4_crypt_ecb(&ctx, mode, length, source + done * 16, out.data() + done * 16);
    } else {
      sm4_crypt_cbc(&ctx, mode, length, iv.data(), source + done * 16, out.data() + done * 16);
    }
    done = upTo;
  }
  return out;
}

class Sm4OpenSslTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(Sm4OpenSslTest, RandomMessagesGiveTheSameBytes) {
  const Op op = GetParam().op;
  const bool cbc = op == Op::kCbcEncrypt || op == Op::kCbcDecrypt;
  unsigned seed = 100;
  for (size_t blocks : {1, 2, 3, 4, 5, 7, 8, 9, 16, 33, 1024}) {
    const Bytes key = randomBytes(16, ++seed), ivStart = randomBytes(16, ++seed);
    const Bytes in = randomBytes(blocks * 16, ++seed);
    const Bytes expected = viaOpenSsl(op, key, ivStart, in);
    for (bool inPlace : {false, true}) {
      for (size_t pieces : {size_t{1}, size_t{2}, size_t{3}, blocks}) {
        if (pieces > blocks) continue;
        Bytes iv = ivStart;
        EXPECT_EQ(viaOurs(op, key, iv, in, inPlace, pieces), expected)
            << blocks << " blocks, in place " << inPlace << ", " << pieces << " calls";
        if (cbc) {
          // The chaining value ends as the last ciphertext block: written or read.
          const Bytes& cipher = op == Op::kCbcEncrypt ? expected : in;
          EXPECT_EQ(iv, Bytes(cipher.end() - 16, cipher.end())) << blocks << " blocks";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Sm4OpenSslTest, kAllOps, opName);

// ---- Every path against the portable one ------------------------------------------------
//
// Each path works in groups of blocks (up to sixteen) with the rest handled apart; all of
// them must give the portable path's bytes and chaining value at every count of blocks
// around those groups, at any alignment, in place or not, when a CBC message is split
// between calls anywhere, and from any key.

using vemo::sm4::Path;

const Path& portable() { return vemo::sm4::kPortablePath; }

// The path's loop over `in` (whole blocks); `iv` ends as its chaining value.
void viaPath(const Path& path, Op op, const unsigned long* roundKeys, unsigned char* iv, const unsigned char* in,
             unsigned char* out, size_t blocks) {
  switch (op) {
    case Op::kEcbEncrypt:
    case Op::kEcbDecrypt:
      path.cryptBlocks(roundKeys, in, out, blocks);
      break;
    case Op::kCbcEncrypt:
      path.encryptCbc(roundKeys, iv, in, out, blocks);
      break;
    case Op::kCbcDecrypt:
      path.decryptCbc(roundKeys, iv, in, out, blocks);
      break;
  }
}

Bytes viaPortable(Op op, const sm4_ctx& ctx, Bytes& iv, const Bytes& in) {
  Bytes out(in.size());
  viaPath(portable(), op, ctx.round_keys, iv.data(), in.data(), out.data(), in.size() / 16);
  return out;
}

// The paths under test: the one VEMO_SM4_PATH forces, else every path of this build.
std::vector<const Path*> pathsUnderTest() {
  if (const char* forced = std::getenv("VEMO_SM4_PATH")) return {vemo::sm4::pathNamed(forced)};
  const vemo::sm4::PathList built = vemo::sm4::builtPaths();
  return std::vector<const Path*>(built.begin(), built.end());
}

constexpr const char* kLacking = "this CPU lacks the path";

class Sm4PathTest : public ::testing::TestWithParam<const Path*> {
 protected:
  void SetUp() override {
    if (!vemo::sm4::offered(path())) GTEST_SKIP() << kLacking;
  }
  const Path& path() const { return *GetParam(); }
};

TEST_P(Sm4PathTest, ExpandsTheStandardsExampleKeyAndEncryptsItsBlock) {
  unsigned long rk[32];
  path().expandKey(rk, kExample.data());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(rk[i], kExampleRoundKeys[i]) << "rk" << i;
  Bytes out(16);
  path().cryptBlocks(rk, kExample.data(), out.data(), 1);
  EXPECT_EQ(out, fromHex("681edf34d206965e86b3e94f536e4246"));
}

TEST_P(Sm4PathTest, ExpandsEveryKeyAsThePortablePathDoes) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    const Bytes key = randomBytes(16, 900 + seed);
    unsigned long expected[32], actual[32];
    portable().expandKey(expected, key.data());
    path().expandKey(actual, key.data());
    ASSERT_EQ(std::memcmp(expected, actual, sizeof actual), 0) << "key " << seed;
  }
}

class Sm4PathLoopTest : public ::testing::TestWithParam<std::tuple<const Path*, OpCase>> {
 protected:
  void SetUp() override {
    if (!vemo::sm4::offered(path())) GTEST_SKIP() << kLacking;
  }
  const Path& path() const { return *std::get<0>(GetParam()); }
  Op op() const { return std::get<1>(GetParam()).op; }
  vemo::sm4::Work work() const {
    using vemo::sm4::Work;
    return op() == Op::kCbcEncrypt ? Work::kCbcEncryption : op() == Op::kCbcDecrypt ? Work::kCbcDecryption : Work::kEcb;
  }
};

TEST_P(Sm4PathLoopTest, GivesThePortableBytesAtEveryCountAndAlignment) {
  const Bytes key = randomBytes(16, 500), ivStart = randomBytes(16, 501);
  const sm4_ctx ctx = contextFor(op(), key);
  constexpr size_t kGuard = 16;
  for (size_t blocks = 1; blocks <= 35; ++blocks) {
    const Bytes in = randomBytes(blocks * 16, static_cast<unsigned>(600 + blocks));
    Bytes expectedIv = ivStart;
    const Bytes expected = viaPortable(op(), ctx, expectedIv, in);
    for (size_t offset : {0, 1, 4, 7, 8, 15}) {
      for (bool inPlace : {false, true}) {
        // Input and output at `offset` in buffers with guard bytes on both sides.
        Bytes source(kGuard + offset + in.size() + kGuard, 0xA5), target(source.size(), 0xEE);
        std::copy(in.begin(), in.end(), source.begin() + static_cast<long>(kGuard + offset));
        Bytes& output = inPlace ? source : target;
        Bytes iv = ivStart;
        viaPath(path(), op(), ctx.round_keys, iv.data(), source.data() + kGuard + offset,
                output.data() + kGuard + offset, blocks);
        const auto at = output.begin() + static_cast<long>(kGuard + offset);
        EXPECT_EQ(Bytes(at, at + static_cast<long>(in.size())), expected)
            << blocks << " blocks, offset " << offset << ", in place " << inPlace;
        EXPECT_EQ(iv, expectedIv) << blocks << " blocks";
        const unsigned char guard = inPlace ? 0xA5 : 0xEE;
        EXPECT_EQ(Bytes(output.begin(), at), Bytes(kGuard + offset, guard)) << blocks << " blocks, before";
        EXPECT_EQ(Bytes(at + static_cast<long>(in.size()), output.end()), Bytes(kGuard, guard))
            << blocks << " blocks, after";
      }
    }
  }
}

TEST_P(Sm4PathLoopTest, MessageSplitAnywhereGivesTheBytesOfOneCall) {
  const Bytes key = randomBytes(16, 700), ivStart = randomBytes(16, 701);
  const sm4_ctx ctx = contextFor(op(), key);
  constexpr size_t kBlocks = 37;
  const Bytes in = randomBytes(kBlocks * 16, 702);
  Bytes expectedIv = ivStart;
  const Bytes expected = viaPortable(op(), ctx, expectedIv, in);
  for (size_t first = 1; first < kBlocks; ++first) {
    for (size_t second = first; second < kBlocks; second += 5) {
      // Three calls: blocks [0, first), [first, second), [second, kBlocks).
      Bytes out = in, iv = ivStart;
      for (auto [from, to] : {std::pair{size_t{0}, first}, std::pair{first, second}, std::pair{second, kBlocks}}) {
        viaPath(path(), op(), ctx.round_keys, iv.data(), out.data() + from * 16, out.data() + from * 16, to - from);
      }
      EXPECT_EQ(out, expected) << "split after " << first << " and " << second << " blocks";
      EXPECT_EQ(iv, expectedIv) << first << ", " << second;
    }
  }
}

// The secret scope of sm4.h's functions zeroes a stretch of stack below the entry and no
// more (base/secret_scope.h): as deep as the path in use was measured to write, on a
// message that long (Path::stack). The path's work, run as the scope runs it, must write no
// deeper than that at every count around the path's forms, nor the key schedule deeper
// than its own. Each prints what it wrote at most, the figure the path's StackUse is set
// from.
TEST_P(Sm4PathLoopTest, WritesTheStackNoDeeperThanTheScopeZeroes) {
  const Bytes key = randomBytes(16, 800);
  const sm4_ctx ctx = contextFor(op(), key);
  size_t deepestShort = 0, deepest = 0;
  for (size_t blocks = 1; blocks <= 70; ++blocks) {
    const Bytes in = randomBytes(blocks * 16, static_cast<unsigned>(810 + blocks));
    Bytes out(in.size()), iv = randomBytes(16, 801);
    const size_t depth = vemo::testing::stackWrittenBy(
        [&] { viaPath(path(), op(), ctx.round_keys, iv.data(), in.data(), out.data(), blocks); });
    EXPECT_LE(depth, vemo::sm4::scopeStretch(path(), work(), blocks * 16)) << blocks << " blocks";
    size_t& kind = blocks * 16 <= vemo::sm4::kShortMessage ? deepestShort : deepest;
    kind = std::max(kind, depth);
  }
  std::printf("stack written: %s %s: %zu bytes on a short message, %zu on a longer one\n", path().name,
              std::get<1>(GetParam()).name, deepestShort, deepest);
}

TEST_P(Sm4PathTest, ExpandsTheKeyNoDeeperIntoTheStackThanTheScopeZeroes) {
  const Bytes key = randomBytes(16, 820);
  unsigned long rk[32];
  const size_t depth = vemo::testing::stackWrittenBy([&] { path().expandKey(rk, key.data()); });
  EXPECT_LE(depth, vemo::sm4::scopeStretch(path(), vemo::sm4::Work::kKeySchedule, 0));
  std::printf("stack written: %s key schedule: %zu bytes\n", path().name, depth);
}

std::string testName(const char* pathName) {
  std::string name = pathName;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::string pathName(const ::testing::TestParamInfo<const Path*>& info) { return testName(info.param->name); }

std::string pathOpName(const ::testing::TestParamInfo<std::tuple<const Path*, OpCase>>& info) {
  return testName(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param).name;
}

// The GFNI paths' models, in the run without a forced path.
std::vector<const Path*> modelsUnderTest() {
#if defined(__x86_64__) || defined(__i386__)
  if (std::getenv("VEMO_SM4_PATH") == nullptr) {
    return {&vemo::sm4::testing::kGfniAvx2ModelPath, &vemo::sm4::testing::kGfniAvx512ModelPath};
  }
#endif
  return {};
}

INSTANTIATE_TEST_SUITE_P(Paths, Sm4PathTest, ::testing::ValuesIn(pathsUnderTest()), pathName);
INSTANTIATE_TEST_SUITE_P(Models, Sm4PathTest, ::testing::ValuesIn(modelsUnderTest()), pathName);
INSTANTIATE_TEST_SUITE_P(Models, Sm4PathLoopTest,
                         ::testing::Combine(::testing::ValuesIn(modelsUnderTest()), kAllOps), pathOpName);
INSTANTIATE_TEST_SUITE_P(Paths, Sm4PathLoopTest, ::testing::Combine(::testing::ValuesIn(pathsUnderTest()), kAllOps),
                         pathOpName);

}  // namespace

// A forced path that this build lacks is a mistake in the test's setting; one that this CPU
// lacks leaves nothing to test here: the run is skipped, by the path's name.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--chosen") == 0) {
    std::printf("%s\n", vemo::sm4::activePath().name);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--paths") == 0) {
    for (const Path* path : vemo::sm4::builtPaths()) {
      std::printf("%s %s\n", path->name, path->constantTime ? "constant-time" : "table");
    }
    return 0;
  }
  if (const char* forced = std::getenv("VEMO_SM4_PATH")) {
    const Path* path = vemo::sm4::pathNamed(forced);
    if (path == nullptr) {
      std::fprintf(stderr, "VEMO_SM4_PATH=%s: this build has no such path\n", forced);
      return 1;
    }
    if (!vemo::sm4::offered(*path)) return vemo::testing::skipRun(std::string("SM4 path ") + forced, kLacking);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return vemo::testing::runAllTestsReportingSkips();
}
