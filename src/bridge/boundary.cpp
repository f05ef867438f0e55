#include "bridge/boundary.h"

namespace vemo {

void reportCaughtException(JNIEnv*) noexcept {
  // The entry's failure result is the whole report: a native returns null, false or its
  // status, and any Java exception that was already pending stays so.
}

}  // namespace vemo
