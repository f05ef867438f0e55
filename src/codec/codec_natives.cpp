// The codec on Java arrays under the built-in codec key: the exports VemoCard1GH5DS8A and
// VemoCard5FG86SC4, and the natives EncodeTea and DecodeTea over them.
//
// Input arrays are pinned only for the block work and released without write-back
// (JNI_ABORT) before the result array is made. Failures give null: a null array, a
// plaintext whose ciphertext would be longer than INT_MAX bytes (refused before any work),
// a ciphertext length that is 0 or not a multiple of 8, a pad count that leaves no bytes,
// exhausted memory (then with an OutOfMemoryError pending where the VM can still make one).
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "base/scoped_jni.h"
#include "bridge/boundary.h"
#include "bridge/java_values.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::codec::kBlockSize;

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// Throws std::bad_alloc when memory runs out, which the boundary guard reports as an
// OutOfMemoryError.
MallocBuffer allocate(size_t size) {
  MallocBuffer buffer(static_cast<unsigned char*>(std::malloc(size)));
  if (!buffer) throw std::bad_alloc();
  return buffer;
}

// EncodeTea's work, progress lines included.
jbyteArray encryptArray(JNIEnv* env, jbyteArray plaintext) {
  if (plaintext == nullptr) return nullptr;
  const jsize n = env->GetArrayLength(plaintext);
  // A ciphertext longer than any Java array is refused before any work.
  const std::optional<size_t> size = vemo::codec::paddedSize(static_cast<size_t>(n));
  if (!size) return nullptr;
  const vemo::codec::CodecKey key;
  MallocBuffer out = allocate(*size);
  {
    // An empty array has nothing to pin; a VM may answer null for it.
    vemo::ScopedByteArrayElements<vemo::ArrayAccess::kReadOnly> in(env, n > 0 ? plaintext : nullptr);
    if (n > 0 && in.get() == nullptr) return nullptr;
    vemo::codec::encryptPaddedPrintingProgress(vemo::tea::loadKey(key.bytes()), in.bytes(), static_cast<size_t>(n),
                                               out.get());
  }
  return vemo::newByteArray(env, out.get(), static_cast<jsize>(*size));
}

// DecodeTea's work.
jbyteArray decryptArray(JNIEnv* env, jbyteArray ciphertext) {
  if (ciphertext == nullptr) return nullptr;
  const jsize n = env->GetArrayLength(ciphertext);
  if (n == 0 || n % static_cast<jsize>(kBlockSize) != 0) return nullptr;
  const vemo::codec::CodecKey key;
  MallocBuffer out = allocate(static_cast<size_t>(n));
  std::optional<size_t> length;
  {
    vemo::ScopedByteArrayElements<vemo::ArrayAccess::kReadOnly> in(env, ciphertext);
    if (in.get() == nullptr) return nullptr;
    length = vemo::codec::decryptPadded(vemo::tea::loadKey(key.bytes()), in.bytes(), static_cast<size_t>(n), out.get());
  }
  if (!length) return nullptr;
  return vemo::newByteArray(env, out.get(), static_cast<jsize>(*length));
}

}  // namespace

jbyteArray VemoCard1GH5DS8A(JNIEnv* env, jbyteArray plaintext) {
  return vemo::entry(env, nullptr, [&] { return encryptArray(env, plaintext); });
}

jbyteArray VemoCard5FG86SC4(JNIEnv* env, jbyteArray ciphertext) {
  return vemo::entry(env, nullptr, [&] { return decryptArray(env, ciphertext); });
}

extern "C" {

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return vemo::entry(env, nullptr, [&] { return encryptArray(env, data); });
}

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_DecodeTea(JNIEnv* env, jclass, jbyteArray data) {
  return vemo::entry(env, nullptr, [&] { return decryptArray(env, data); });
}

}  // extern "C"
