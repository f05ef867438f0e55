// Fixture for tests that touch the credential slots: each test starts from the state the
// library has right after load (every slot empty but the built-in SM4 key) and leaves it so.
#pragma once

#include "credentials/credential_store.h"
#include "jvm_environment.h"

namespace vemo::testing {

class SlotsTest : public JniTest {
 protected:
  void SetUp() override {
    JniTest::SetUp();
    resetToLoadState();
  }
  void TearDown() override {
    resetToLoadState();
    JniTest::TearDown();
  }
  static void resetToLoadState() {
    credentials::clearAll();
    credentials::write(credentials::Slot::kBuiltInSm4Key, VEMO_TEST_SM4_KEY_TEXT);
  }
};

}  // namespace vemo::testing
