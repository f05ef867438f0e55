// NativeUtils.wltToBmp: WLT card photo to BMP through libwlt2bmps.so.
//
// The decoder is opened by its bare name on every call and closed before the call
// returns; no handle or entry address outlives a call. Both Java arrays stay pinned for
// the whole call. The BMP array is released with mode 0, which is how the decoder's output
// reaches it where the VM handed out a copy; the WLT array, which is only read, with
// JNI_ABORT, so that writes the host makes to it during the call are not undone.
#include "photo/photo_bridge.h"

#include <dlfcn.h>

#include "base/scoped_jni.h"
#include "base/scoped_library.h"
#include "bridge/boundary.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "photo/wlt2bmps.h"
#include "vemoCpp/export.h"

namespace vemo::photo {

int runDecoder(const char* library, char* wlt, char* bmp) {
  ScopedLibrary decoder(library, RTLD_LAZY);
  auto* unpack = reinterpret_cast<wlt2bmps_unpack_fn>(decoder.symbol(WLT2BMPS_ENTRY_NAME));
  if (unpack == nullptr) return kDecoderUnavailable;
  return unpack(wlt, bmp, WLT2BMPS_FLAG);
}

}  // namespace vemo::photo

namespace {

jint decodePhoto(JNIEnv* env, jbyteArray wlt, jbyteArray bmp) {
  using vemo::photo::kRefused;
  if (wlt == nullptr || bmp == nullptr) return kRefused;
  if (env->GetArrayLength(wlt) < WLT2BMPS_WLT_SIZE || env->GetArrayLength(bmp) < WLT2BMPS_BMP_SIZE) {
    return kRefused;
  }
  vemo::ScopedByteArrayElements<vemo::ArrayAccess::kWritten> bmpBytes(env, bmp);
  if (bmpBytes.get() == nullptr) return kRefused;
  vemo::ScopedByteArrayElements<vemo::ArrayAccess::kReadOnly> wltBytes(env, wlt);
  if (wltBytes.get() == nullptr) return kRefused;
  // The decoder's C interface takes the WLT data as char*; it only reads it.
  char* wltData = const_cast<char*>(reinterpret_cast<const char*>(wltBytes.bytes()));
  return vemo::photo::runDecoder(WLT2BMPS_LIBRARY_NAME, wltData, reinterpret_cast<char*>(bmpBytes.bytes()));
}

}  // namespace

// -1 without opening the decoder for a null array, a WLT array shorter than
// WLT2BMPS_WLT_SIZE or a BMP array shorter than WLT2BMPS_BMP_SIZE: the decoder reads and
// writes those sizes blindly. Also -1 when an array cannot be pinned (the VM's
// OutOfMemoryError is then pending for the caller).
extern "C" VEMO_EXPORT jint Java_com_qlmx_jni_NativeUtils_wltToBmp(JNIEnv* env, jclass, jbyteArray wlt,
                                                                   jbyteArray bmp) {
  return vemo::nativeEntry(env, jint{vemo::photo::kRefused}, [&] { return decodePhoto(env, wlt, bmp); });
}
