// NativeUtils.buildEncodeKey: fills appId, appKey and appSecret from a credential bundle
// (format in bundle_format.h).
//
// A refused bundle changes no slot: the three pieces are stored together, under the
// slots' lock, and only once all of them are in hand.
#include <utility>

#include "base/scoped_jni.h"
#include "base/secret_scope.h"
#include "base/utf8.h"
#include "bridge/boundary.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/bundle_format.h"
#include "credentials/credential_store.h"
#include "vemoCpp/export.h"

namespace {

bool fillFromBundle(JNIEnv* env, jstring bundle) {
  vemo::ScopedUtfChars text(env, bundle);
  if (text.get() == nullptr) return false;
  // Whatever the reason for a refusal, the caller learns only that there was one.
  // The bundle's hex digits in the inner form, the same from either VM (base/utf8.h).
  const vemo::SecretString digits = vemo::utf8::toJniForm(std::string_view(text.get(), text.size()));
  vemo::credentials::BundleReading reading =
      vemo::credentials::readBundle(digits.c_str(), digits.size(), vemo::credentials::HexDigits::kLenient);
  if (!reading.credentials) return false;
  vemo::credentials::writeCredentials(std::move(*reading.credentials));
  return true;
}

}  // namespace

extern "C" VEMO_EXPORT jboolean Java_com_qlmx_jni_NativeUtils_buildEncodeKey(JNIEnv* env, jclass, jstring bundle) {
  return vemo::nativeEntry(env, jboolean{JNI_FALSE}, [&]() -> jboolean {
    return vemo::secretWork(fillFromBundle, env, bundle) ? JNI_TRUE : JNI_FALSE;
  });
}
