// The codec's JNI routines (built-in key) and the natives EncodeTea and DecodeTea.
//
// Input arrays are pinned only for the block work and released (mode 0) before the
// result array is made. Failures give null: a null array, a ciphertext length that is 0
// or not a multiple of 8, a pad count that leaves no bytes, exhausted memory (then with
// the VM's OutOfMemoryError pending when the VM ran out).
#include <cstdlib>
#include <memory>
#include <new>

#include "bridge/java_values.h"
#include "bridge/jni_scoped.h"
#include "bridge/native_utils.h"
#include "crypto/codec_key.h"
#include "crypto/tea.h"

namespace {

using vemo::tea::kBlockSize;

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

MallocBuffer allocate(size_t size) { return MallocBuffer(static_cast<unsigned char*>(std::malloc(size))); }

jbyteArray encryptArray(JNIEnv* env, jbyteArray plaintext) {
  const vemo::tea::CodecKey key;
  const jsize n = env->GetArrayLength(plaintext);
  const size_t size = static_cast<size_t>(n) / kBlockSize * kBlockSize + kBlockSize;
  MallocBuffer out = allocate(size);
  if (!out) return nullptr;
  {
    // An empty array has nothing to pin; a VM may answer null for it.
    vemo::ScopedByteArrayElements in(env, n > 0 ? plaintext : nullptr);
    if (n > 0 && in.get() == nullptr) return nullptr;
    VemoCardA6DJMK4U(in.bytes(), n, key.bytes(), out.get());
  }
  return vemo::newByteArray(env, out.get(), static_cast<jsize>(size));
}

jbyteArray decryptArray(JNIEnv* env, jbyteArray ciphertext) {
  const jsize n = env->GetArrayLength(ciphertext);
  if (n == 0 || n % static_cast<jsize>(kBlockSize) != 0) return nullptr;
  const vemo::tea::CodecKey key;
  MallocBuffer out = allocate(static_cast<size_t>(n));
  if (!out) return nullptr;
  {
    vemo::ScopedByteArrayElements in(env, ciphertext);
    if (in.get() == nullptr) return nullptr;
    vemo::tea::decryptBlocks(vemo::tea::loadKey(key.bytes()), in.bytes(), out.get(),
                             static_cast<size_t>(n) / kBlockSize);
  }
  // The pad count is the last decrypted byte, 0 to 255.
  const jsize length = n - out[static_cast<size_t>(n) - 1];
  if (length <= 0) return nullptr;
  return vemo::newByteArray(env, out.get(), length);
}

}  // namespace

jbyteArray VemoCard1GH5DS8A(JNIEnv* env, jbyteArray plaintext) {
  if (plaintext == nullptr) return nullptr;
  try {
    return encryptArray(env, plaintext);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

jbyteArray VemoCard5FG86SC4(JNIEnv* env, jbyteArray ciphertext) {
  if (ciphertext == nullptr) return nullptr;
  try {
    return decryptArray(env, ciphertext);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

extern "C" {

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return VemoCard1GH5DS8A(env, data);
}

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_DecodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return VemoCard5FG86SC4(env, data);
}

}  // extern "C"
