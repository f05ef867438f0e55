// The four process-wide credential slots. Each holds any bytes, NUL included.
//
// One mutex guards all four: writers replace a slot under it and readers copy under it,
// so a host that writes while another thread reads gets one whole value or the other.
//
// The slots' storage is never destroyed: a host's threads may still be reading them while
// the process exits (HotSpot waits only briefly for threads in native code, ART not at
// all), so a destroyed slot would be freed memory under a reader. Instead, at exit and
// when the library is unloaded, the slots are emptied under the mutex and every block
// that held a secret is wiped. A replaced value is wiped too, and so is every copy a
// reader takes (SecretString, base/secret.h).
#pragma once

#include "base/secret.h"
#include "credentials/credential_set.h"

namespace vemo::credentials {

enum class Slot {
  kAppSecret,
  kBuiltInSm4Key,  // spaced hex text of the SM4 key, joined from the build's pieces on first use
  kAppId,
  kAppKey,
};

// A copy of the slot's whole content.
SecretString read(Slot slot);

// Whether the slot holds no byte, without copying it.
bool isEmpty(Slot slot);

// Replaces the slot's content; the old content is wiped.
void write(Slot slot, SecretString value);

// A copy of appId, appKey and appSecret taken together, so the three belong to one set
// even while another thread replaces them.
CredentialSet readCredentials();

// Replaces appId, appKey and appSecret together, as one change.
void writeCredentials(CredentialSet credentials);

// Empties every slot, in the order appSecret, builtInSm4Key, appId, appKey, wiping what
// they held. Runs at unload (JNI_OnUnload) and at process exit.
void clearAll();

}  // namespace vemo::credentials
