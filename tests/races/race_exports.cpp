// The natives of com.qlmx.races.RaceStress: every plain export of libvemoCpp.so, called as
// other native code of an app calls it (on the calling Java thread, and the exports that
// call host classes also on a thread the harness attaches for the call), and one helper
// with a data race on purpose, which shows that the check sees a race in code that Java
// threads run. Links the built library and include/ only.
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "vemoCpp/vemoCpp.h"

namespace {

// Read and written by every thread without a lock: the planted race.
long unguardedCounter = 0;

void bumpUnguarded() { unguardedCounter = unguardedCounter + 1; }

// Drops a local reference, and the exception a call may have left (the export reports by
// its result; the stress only looks for races).
void settle(JNIEnv* env, jobject reference) {
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (reference != nullptr) env->DeleteLocalRef(reference);
}

void callHostClassExports(JNIEnv* env, jstring text, jbyteArray block) {
  settle(env, getSign(env, text));
  settle(env, doencrypt(env, JNI_TRUE, block, block, block));
  settle(env, doencryptECB(env, JNI_FALSE, block, block));
}

// The same three exports on a thread of the harness's own, attached for the call.
void callOnAttachedThread(JNIEnv* env, jstring text, jbyteArray block) {
  JavaVM* vm = nullptr;
  env->GetJavaVM(&vm);
  auto sharedText = static_cast<jstring>(env->NewGlobalRef(text));
  auto sharedBlock = static_cast<jbyteArray>(env->NewGlobalRef(block));
  std::thread caller([&] {
    JNIEnv* own = nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("race-stress-native-caller"), nullptr};
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&own), &args) != JNI_OK) return;
    callHostClassExports(own, sharedText, sharedBlock);
    vm->DetachCurrentThread();
  });
  caller.join();
  env->DeleteGlobalRef(sharedText);
  env->DeleteGlobalRef(sharedBlock);
}

void callConversionExports(JNIEnv* env, jstring text, jbyteArray block) {
  (void)hexCharToValue('b');
  int count = 0;
  std::free(hexStringToUnsignedChar(env, text, &count));
  settle(env, nullptr);
  auto* buffer = static_cast<unsigned char*>(std::malloc(4));
  if (buffer != nullptr) {
    std::memcpy(buffer, "\x01\x02\x03\x04", 4);
    settle(env, hexStringToJByteArray2(env, buffer, 4));
  }
  (void)byteArrayToStdString(env, block);
  (void)isJStringEmpty(env, text);
  (void)isJStringBlank(env, text);
  (void)jstring2StdStringOldWay(env, text);
  settle(env, nullptr);
  std::free(convertJStringToChars(env, text));
  settle(env, nullptr);
  try {
    (void)split("a#b##c", "#", false);
    (void)hexStringToBytes("0A 1b FF");
    (void)hexStringToBytes("not hex");
  } catch (const std::exception&) {
  }
  settle(env, hexStringToJByteArray(env, "01 02 FF"));
  (void)getAppId();
  (void)getAppKey();
  (void)getAppSecret();
}

void callCipherExports(JNIEnv* env, jbyteArray block) {
  jbyteArray sealed = VemoCard1GH5DS8A(env, block);
  settle(env, nullptr);
  settle(env, VemoCard5FG86SC4(env, sealed));
  settle(env, sealed);
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char in[16] = {0};
  unsigned char out[24] = {0};
  unsigned char back[24] = {0};
  const int n = VemoCardA6DJMK4U(in, static_cast<int>(sizeof in), key, out);
  (void)VemoCardEF8H9UJD(out, n, key, back);
  VemoCard5QNEUR72(in, key, out);
  VemoCard9DCV8T7P(out, key, back);
  sm4_ctx encrypting{};
  sm4_ctx decrypting{};
  sm4_setkey_enc(&encrypting, key);
  sm4_setkey_dec(&decrypting, key);
  unsigned char iv[16] = {0};
  sm4_crypt_ecb(&encrypting, SM4_MODE_ENCRYPT, 16, in, out);
  sm4_crypt_cbc(&encrypting, SM4_MODE_ENCRYPT, 16, iv, in, out);
  sm4_crypt_ecb(&decrypting, 0, 16, out, back);
  (void)checkFunction(nullptr, "name", "()V", nullptr);
}

}  // namespace

extern "C" {

// One call of each plain export group, `which` from 0 to 5; 5 also ends the library's
// life (JNI_OnUnload), as a VM that unloads it does while other threads still call it.
JNIEXPORT void JNICALL Java_com_qlmx_races_RaceStress_callExports(JNIEnv* env, jclass, jint which, jobject context,
                                                                jstring text, jbyteArray block) {
  switch (which) {
    case 0: callConversionExports(env, text, block); break;
    case 1: callCipherExports(env, block); break;
    case 2: callHostClassExports(env, text, block); break;
    case 3: callOnAttachedThread(env, text, block); break;
    case 4:
      loadDex(env, nullptr, context, "real_encode.qlmx", "/qx_real_core.zip");
      settle(env, nullptr);
      break;
    case 5: {
      JavaVM* vm = nullptr;
      env->GetJavaVM(&vm);
      JNI_OnUnload(vm, nullptr);
      break;
    }
    default: break;
  }
}

JNIEXPORT void JNICALL Java_com_qlmx_races_RaceStress_bumpUnguarded(JNIEnv*, jclass) { bumpUnguarded(); }

// The TEA exports print progress lines; the stress has no use for them.
JNIEXPORT void JNICALL Java_com_qlmx_races_RaceStress_discardStandardOutput(JNIEnv*, jclass) {
  std::FILE* sink = std::freopen("/dev/null", "w", stdout);
  (void)sink;
}

}  // extern "C"
