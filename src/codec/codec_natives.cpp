// The codec on Java arrays under the built-in codec key: the exports VemoCard1GH5DS8A and
// VemoCard5FG86SC4, and the natives EncodeTea and DecodeTea over them.
//
// Input arrays are copied out (GetByteArrayRegion) into one work buffer and transformed
// there in place: pinned elements may be a copy the VM makes and frees without wiping,
// and the plaintext on either side is secret. The work buffer is wiped before it is
// freed. Failures give null: a null array, a plaintext whose ciphertext would be longer
// than INT_MAX bytes (refused before any work), a ciphertext length that is 0 or not a
// multiple of 8, a pad count that leaves no bytes, exhausted memory (from the natives
// with an OutOfMemoryError pending where the VM can still make one; from the exports by the
// result alone).
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "base/secret.h"
#include "base/secret_scope.h"
#include "bridge/boundary.h"
#include "bridge/java_values.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::codec::kBlockSize;

// A malloc block that is wiped before it is freed.
struct WipeAndFree {
  size_t size;
  void operator()(unsigned char* p) const {
    vemo::wipe(p, size);
    std::free(p);
  }
};
using WorkBuffer = std::unique_ptr<unsigned char[], WipeAndFree>;

// Throws std::bad_alloc when memory runs out, which the boundary guard of a native
// reports as an OutOfMemoryError (an export's, by its result alone).
WorkBuffer allocate(size_t size) {
  WorkBuffer buffer(static_cast<unsigned char*>(std::malloc(size)), WipeAndFree{size});
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

// The array's `n` bytes into `to`; false when the VM could not copy them (its exception
// is then pending).
bool copyOut(JNIEnv* env, jbyteArray array, jsize n, unsigned char* to) {
  if (n > 0) env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(to));
  return !env->ExceptionCheck();
}

// EncodeTea's work, progress lines included.
jbyteArray encryptArray(JNIEnv* env, jbyteArray plaintext) {
  if (plaintext == nullptr) return nullptr;
  const jsize n = env->GetArrayLength(plaintext);
  // A ciphertext longer than any Java array is refused before any work.
  const std::optional<size_t> size = vemo::codec::paddedSize(static_cast<size_t>(n));
  if (!size) return nullptr;
  const vemo::codec::CodecKey key;
  WorkBuffer work = allocate(*size);
  if (!copyOut(env, plaintext, n, work.get())) return nullptr;
  vemo::codec::encryptPaddedPrintingProgress(vemo::tea::loadKey(key.bytes()), work.get(), static_cast<size_t>(n),
                                             work.get());
  return vemo::newByteArray(env, work.get(), static_cast<jsize>(*size));
}

// DecodeTea's work.
jbyteArray decryptArray(JNIEnv* env, jbyteArray ciphertext) {
  if (ciphertext == nullptr) return nullptr;
  const jsize n = env->GetArrayLength(ciphertext);
  if (n == 0 || n % static_cast<jsize>(kBlockSize) != 0) return nullptr;
  const vemo::codec::CodecKey key;
  WorkBuffer work = allocate(static_cast<size_t>(n));
  if (!copyOut(env, ciphertext, n, work.get())) return nullptr;
  const std::optional<size_t> length =
      vemo::codec::decryptPadded(vemo::tea::loadKey(key.bytes()), work.get(), static_cast<size_t>(n), work.get());
  if (!length) return nullptr;
  return vemo::newByteArray(env, work.get(), static_cast<jsize>(*length));
}

}  // namespace

jbyteArray VemoCard1GH5DS8A(JNIEnv* env, jbyteArray plaintext) {
  return vemo::exportEntry(nullptr, [&] { return vemo::secretWork(encryptArray, env, plaintext); });
}

jbyteArray VemoCard5FG86SC4(JNIEnv* env, jbyteArray ciphertext) {
  return vemo::exportEntry(nullptr, [&] { return vemo::secretWork(decryptArray, env, ciphertext); });
}

extern "C" {

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return vemo::nativeEntry(env, nullptr, [&] { return vemo::secretWork(encryptArray, env, data); });
}

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_DecodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return vemo::nativeEntry(env, nullptr, [&] { return vemo::secretWork(decryptArray, env, data); });
}

}  // extern "C"
