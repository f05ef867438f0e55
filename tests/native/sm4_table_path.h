// An SM4 path that reads the S-box from its 256-byte table at addresses that depend on the
// key and the data: what every constant-time check must catch. Test code only; the
// library has no such path.
#pragma once

#include "crypto/sm4_internal.h"

namespace vemo::testing {

extern const sm4::Path kTablePath;

}  // namespace vemo::testing
