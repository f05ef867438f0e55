// The app's three service credentials, as a credential bundle carries them and the
// signature reads them. Any bytes, NUL included.
#pragma once

#include <string>

namespace vemo::credentials {

struct CredentialSet {
  std::string appId;
  std::string appKey;
  std::string appSecret;
};

}  // namespace vemo::credentials
