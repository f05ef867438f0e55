#include "credentials/credential_store.h"

#include <mutex>
#include <utility>

#include "build_config.h"

namespace vemo::credentials {
namespace {

std::mutex slotsMutex;

// Constructed at load in this order and destroyed at exit in reverse. Defined in one
// translation unit so that the order is the order of definition.
SecretString appSecret;
SecretString builtInSm4Key = VEMO_SM4_KEY_TEXT;
SecretString appId;
SecretString appKey;

SecretString& slotFor(Slot slot) {
  switch (slot) {
    case Slot::kAppSecret: return appSecret;
    case Slot::kBuiltInSm4Key: return builtInSm4Key;
    case Slot::kAppId: return appId;
    case Slot::kAppKey: return appKey;
  }
  return appSecret;  // not reached: every enumerator is handled above
}

}  // namespace

SecretString read(Slot slot) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  return slotFor(slot);
}

bool isEmpty(Slot slot) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  return slotFor(slot).empty();
}

void write(Slot slot, SecretString value) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  slotFor(slot) = std::move(value);
}

CredentialSet readCredentials() {
  std::lock_guard<std::mutex> lock(slotsMutex);
  return CredentialSet{appId, appKey, appSecret};
}

void writeCredentials(CredentialSet credentials) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  appId = std::move(credentials.appId);
  appKey = std::move(credentials.appKey);
  appSecret = std::move(credentials.appSecret);
}

void clearAll() {
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (Slot slot : {Slot::kAppSecret, Slot::kBuiltInSm4Key, Slot::kAppId, Slot::kAppKey}) {
    slotFor(slot).clear();
  }
}

}  // namespace vemo::credentials
