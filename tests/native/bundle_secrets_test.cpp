// The credential bundle's way through the codec (vemo-tool's makeBundle, buildEncodeKey's
// readBundle), run in a secret scope as the library's entries run it, leaves neither the
// bundle's plaintext nor any of the codec key's words in the stack below the caller.
#include <gtest/gtest.h>

#include <string>

#include "base/secret_scope.h"
#include "credentials/bundle_format.h"
#include "stack_scan.h"

namespace {

using vemo::credentials::CredentialSet;
using vemo::testing::Bytes;
using vemo::testing::copiesBelowCaller;
using vemo::testing::fromHex;
using vemo::testing::keyWordsInMemory;
using vemo::testing::wordsBelowCaller;

// 8 blocks of plaintext: fewer than the cipher takes at once, so through its buffer for a
// partial group.
const CredentialSet kCredentials{"app-id-0001", "app-key-0002", "app-secret-0003-long-enough-0004-"};
const std::string kPlaintext = "app-id-0001#app-key-0002#app-secret-0003-long-enough-0004-";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct BundleStep {
  const char* name;
  bool (*run)();  // whether the step did its work
};

class BundleSecretsTest : public ::testing::TestWithParam<BundleStep> {};

TEST_P(BundleSecretsTest, LeavesNeitherPlaintextNorKeyWordsBelowTheCaller) {
  const Bytes plaintext = bytesOf(kPlaintext);
  const Bytes keyWords = keyWordsInMemory(fromHex(VEMO_TEST_CODEC_KEY));
  vemo::testing::clearStackBelowCaller();
  const bool done = vemo::secretWork(GetParam().run);
  const int plaintextCopies = copiesBelowCaller(plaintext);
  const int keyCopies = wordsBelowCaller(keyWords);
  EXPECT_TRUE(done);
  EXPECT_EQ(plaintextCopies, 0);
  EXPECT_EQ(keyCopies, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BundleSecretsTest,
    ::testing::Values(BundleStep{"makeBundle", [] { return !vemo::credentials::makeBundle(kCredentials).empty(); }},
                      BundleStep{"readBundle",
                                 [] {
                                   static const std::string bundle = vemo::credentials::makeBundle(kCredentials);
                                   return vemo::credentials::readBundle(bundle.data(), bundle.size(), vemo::credentials::HexDigits::kLenient)
                                       .credentials.has_value();
                                 }}),
    [](const ::testing::TestParamInfo<BundleStep>& info) { return std::string(info.param.name); });

}  // namespace
