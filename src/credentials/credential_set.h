// The app's three service credentials, as a credential bundle carries them and the
// signature reads them. Any bytes, NUL included; wiped when they go (base/secret.h).
#pragma once

#include "base/secret.h"

namespace vemo::credentials {

struct CredentialSet {
  SecretString appId;
  SecretString appKey;
  SecretString appSecret;
};

}  // namespace vemo::credentials
