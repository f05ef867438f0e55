#include "credentials/credential_store.h"

#include <mutex>
#include <new>
#include <utility>

#include "base/key_pieces.h"
#include "sm4_key_text_pieces.h"  // generated from VEMO_SM4_KEY_TEXT

namespace vemo::credentials {
namespace {

// The built-in SM4 key text, joined from the pieces the build made of VEMO_SM4_KEY_TEXT,
// so that the text never stands whole in the library; the string has room for all of it
// from the start, so no growth leaves a partial copy behind.
SecretString joinBuiltInSm4Key() {
  const unsigned char* pool = hiddenPool(sm4_key_text_pieces::kPool);
  SecretString text;
  text.reserve(sm4_key_text_pieces::kKeySize);
  for (const KeyPiece& piece : sm4_key_text_pieces::kKeyPieces) appendPiece(text, pool, piece);
  return text;
}

// Nothing here allocates or throws while the library loads (a failure there would escape
// a static initialiser and end the process in System.loadLibrary): every member starts
// empty, and the built-in SM4 key text is joined when a call first reaches its slot. To
// every caller the slot holds that text from the start, until it is written or cleared.
struct Slots {
  std::mutex mutex;
  SecretString appSecret;
  SecretString builtInSm4Key;
  SecretString appId;
  SecretString appKey;
  bool builtInSm4KeyPending = true;  // not joined yet, nor written or cleared since load

  // The slot, with the built-in key joined first where it is still pending; may throw
  // std::bad_alloc, leaving it pending.
  SecretString& operator[](Slot slot) {
    switch (slot) {
      case Slot::kAppSecret: return appSecret;
      case Slot::kBuiltInSm4Key: return joinedBuiltInSm4Key();
      case Slot::kAppId: return appId;
      case Slot::kAppKey: return appKey;
    }
    return appSecret;  // not reached: every enumerator is handled above
  }

  SecretString& joinedBuiltInSm4Key() {
    if (builtInSm4KeyPending) {
      builtInSm4Key = joinBuiltInSm4Key();
      builtInSm4KeyPending = false;
    }
    return builtInSm4Key;
  }
};

// Constructed at load in static storage and never destroyed (see credential_store.h); the
// process's end, or the unloading of the library, frees the storage itself.
alignas(Slots) unsigned char slotsStorage[sizeof(Slots)];
Slots& slots = *new (slotsStorage) Slots;

// At exit (and when the library is unloaded, which runs the exit handlers of its own) the
// slots are wiped in place of being destroyed.
struct WipeAtExit {
  ~WipeAtExit() { clearAll(); }
} wipeAtExit;

}  // namespace

SecretString read(Slot slot) {
  std::lock_guard<std::mutex> lock(slots.mutex);
  return slots[slot];
}

bool isEmpty(Slot slot) {
  std::lock_guard<std::mutex> lock(slots.mutex);
  return slots[slot].empty();
}

void write(Slot slot, SecretString value) {
  std::lock_guard<std::mutex> lock(slots.mutex);
  if (slot == Slot::kBuiltInSm4Key) slots.builtInSm4KeyPending = false;
  slots[slot] = std::move(value);
}

CredentialSet readCredentials() {
  std::lock_guard<std::mutex> lock(slots.mutex);
  return CredentialSet{slots.appId, slots.appKey, slots.appSecret};
}

void writeCredentials(CredentialSet credentials) {
  std::lock_guard<std::mutex> lock(slots.mutex);
  slots.appId = std::move(credentials.appId);
  slots.appKey = std::move(credentials.appKey);
  slots.appSecret = std::move(credentials.appSecret);
}

void clearAll() {
  std::lock_guard<std::mutex> lock(slots.mutex);
  slots.builtInSm4KeyPending = false;  // emptied for good, never joined again
  for (Slot slot : {Slot::kAppSecret, Slot::kBuiltInSm4Key, Slot::kAppId, Slot::kAppKey}) {
    slots[slot].clear();
  }
}

}  // namespace vemo::credentials
