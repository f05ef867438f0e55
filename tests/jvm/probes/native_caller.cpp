// The natives of com.qlmx.test.NativeCaller: they call the plain exports that call host
// classes (getSign, doencrypt, doencryptECB) as other native code of an app does, on the
// calling Java thread or on a thread of their own that they attach to the VM for the call
// (AttachCurrentThread, as an app's own native threads do) and detach afterwards. They link
// the built library and include/ only.
//
// On such a thread the local references a call leaves in the thread's frame last until it
// detaches (ART up to Android 7 aborts the app once a frame holds 512; HotSpot's -Xcheck:jni
// does not report it). So the calls run with a function table of ours that forwards to the
// VM's and counts the references made by libvemoCpp.so itself (its return address lies in
// the library) that stay in the caller's frame: each frame the library pushes is followed,
// and a reference made in it ends when it is popped.
#include <jni.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "library_range.h"
#include "vemoCpp/vemoCpp.h"

namespace {

// ---- counting the library's local references --------------------------------------

struct Counting {
  const JNINativeInterface_* vm = nullptr;
  JNINativeInterface_ table{};
  LibraryRange library;
  std::vector<long> frames;  // references made and not deleted, per frame; [0] the caller's
};
// Never destroyed: a thread of the VM may still be in a call while the process exits.
Counting& counting = *new Counting;

bool fromLibrary(const void* caller) { return counting.library.contains(caller); }

void made(const void* caller, const void* reference) {
  if (reference != nullptr && fromLibrary(caller)) ++counting.frames.back();
}

#define CALLER __builtin_return_address(0)

// A function that returns a new local reference, counted when the library called it.
#define COUNTED(Result, Function, Parameters, Arguments) \
  Result Function Parameters {                           \
    Result r = counting.vm->Function Arguments;          \
    made(CALLER, r);                                     \
    return r;                                            \
  }
COUNTED(jclass, FindClass, (JNIEnv* env, const char* name), (env, name))
COUNTED(jclass, GetObjectClass, (JNIEnv* env, jobject o), (env, o))
COUNTED(jobject, NewLocalRef, (JNIEnv* env, jobject o), (env, o))
COUNTED(jthrowable, ExceptionOccurred, (JNIEnv* env), (env))
COUNTED(jstring, NewStringUTF, (JNIEnv* env, const char* text), (env, text))
COUNTED(jbyteArray, NewByteArray, (JNIEnv* env, jsize length), (env, length))
COUNTED(jobject, CallObjectMethodV, (JNIEnv* env, jobject o, jmethodID m, va_list args), (env, o, m, args))
COUNTED(jobject, CallStaticObjectMethodV, (JNIEnv* env, jclass c, jmethodID m, va_list args), (env, c, m, args))

void DeleteLocalRef(JNIEnv* env, jobject o) {
  if (o != nullptr && fromLibrary(CALLER)) --counting.frames.back();
  counting.vm->DeleteLocalRef(env, o);
}
jint PushLocalFrame(JNIEnv* env, jint capacity) {
  const jint r = counting.vm->PushLocalFrame(env, capacity);
  if (r == JNI_OK && fromLibrary(CALLER)) counting.frames.push_back(0);
  return r;
}
jobject PopLocalFrame(JNIEnv* env, jobject result) {
  const bool library = fromLibrary(CALLER);
  if (library && counting.frames.size() > 1) counting.frames.pop_back();
  jobject r = counting.vm->PopLocalFrame(env, result);
  if (library) made(CALLER, r);
  return r;
}

// Swaps the counting table in for `env`'s thread; gives back the table it had.
const JNINativeInterface_* startCounting(JNIEnv* env) {
  if (counting.vm == nullptr) {
    counting.library = libraryRangeOf(reinterpret_cast<const void*>(&getSign));
    counting.vm = env->functions;
    counting.table = *env->functions;
    JNINativeInterface_& t = counting.table;
    t.FindClass = FindClass;
    t.GetObjectClass = GetObjectClass;
    t.NewLocalRef = NewLocalRef;
    t.ExceptionOccurred = ExceptionOccurred;
    t.NewStringUTF = NewStringUTF;
    t.NewByteArray = NewByteArray;
    t.CallObjectMethodV = CallObjectMethodV;
    t.CallStaticObjectMethodV = CallStaticObjectMethodV;
    t.DeleteLocalRef = DeleteLocalRef;
    t.PushLocalFrame = PushLocalFrame;
    t.PopLocalFrame = PopLocalFrame;
  }
  const JNINativeInterface_* own = env->functions;
  counting.frames.assign(1, 0);
  env->functions = &counting.table;
  return own;
}

// ---- the calls ---------------------------------------------------------------------

// What the last of a run of calls gave, as global references (its result and the exception
// it left pending), and how many local references the library left in the caller's frame
// over the whole run, beyond the results it returned.
struct Outcome {
  jobject result = nullptr;
  jthrowable pending = nullptr;
  long leftReferences = 0;
};

jobject callOnce(JNIEnv* env, const std::string& name, jobjectArray args) {
  const auto bytes = [&](int i) { return static_cast<jbyteArray>(env->GetObjectArrayElement(args, i)); };
  const jboolean encrypt = name.find(":decrypt") == std::string::npos ? JNI_TRUE : JNI_FALSE;
  if (name == "getSign") {
    jstring timestamp = static_cast<jstring>(env->GetObjectArrayElement(args, 0));
    const JNINativeInterface_* own = startCounting(env);
    jobject result = getSign(env, timestamp);
    env->functions = own;
    env->DeleteLocalRef(timestamp);
    return result;
  }
  jbyteArray data = bytes(0);
  jbyteArray key = bytes(1);
  const bool cbc = name.rfind("doencryptECB", 0) != 0;
  jbyteArray iv = cbc ? bytes(2) : nullptr;
  const JNINativeInterface_* own = startCounting(env);
  jobject result = cbc ? doencrypt(env, encrypt, data, key, iv) : doencryptECB(env, encrypt, data, key);
  env->functions = own;
  env->DeleteLocalRef(data);
  env->DeleteLocalRef(key);
  env->DeleteLocalRef(iv);
  return result;
}

// Calls the export `times` times; each result and exception is dropped but the last one's.
Outcome callTimes(JNIEnv* env, const std::string& name, jint times, jobjectArray args) {
  Outcome outcome;
  for (jint i = 0; i < times; ++i) {
    jobject result = callOnce(env, name, args);
    outcome.leftReferences += counting.frames.front() - (result != nullptr ? 1 : 0);
    jthrowable pending = env->ExceptionOccurred();
    if (pending != nullptr) env->ExceptionClear();
    if (i + 1 == times) {
      outcome.result = result == nullptr ? nullptr : env->NewGlobalRef(result);
      outcome.pending = pending == nullptr ? nullptr : static_cast<jthrowable>(env->NewGlobalRef(pending));
    }
    env->DeleteLocalRef(result);
    env->DeleteLocalRef(pending);
  }
  return outcome;
}

}  // namespace

// Object[] {the last call's result, the exception it left pending (or null), the local
// references the library left in the caller's frame (Long)}. The export's name may end in
// ":decrypt" for the other direction.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_qlmx_test_NativeCaller_callExport(JNIEnv* env, jclass,
                                                                                 jstring exportName, jboolean attached,
                                                                                 jint times, jobjectArray args) {
  const char* chars = env->GetStringUTFChars(exportName, nullptr);
  const std::string name(chars);
  env->ReleaseStringUTFChars(exportName, chars);
  auto sharedArgs = static_cast<jobjectArray>(env->NewGlobalRef(args));

  Outcome outcome;
  if (attached) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    std::thread caller([&] {
      JNIEnv* own = nullptr;
      JavaVMAttachArgs attachArgs{JNI_VERSION_1_6, const_cast<char*>("vemo-native-caller"), nullptr};
      if (vm->AttachCurrentThread(reinterpret_cast<void**>(&own), &attachArgs) != JNI_OK) return;
      outcome = callTimes(own, name, times, sharedArgs);
      vm->DetachCurrentThread();
    });
    caller.join();
  } else {
    outcome = callTimes(env, name, times, sharedArgs);
  }
  env->DeleteGlobalRef(sharedArgs);

  jclass longType = env->FindClass("java/lang/Long");
  jmethodID valueOf = env->GetStaticMethodID(longType, "valueOf", "(J)Ljava/lang/Long;");
  jobject left = env->CallStaticObjectMethod(longType, valueOf, static_cast<jlong>(outcome.leftReferences));
  if (env->ExceptionCheck()) return nullptr;
  jobjectArray answer = env->NewObjectArray(3, env->FindClass("java/lang/Object"), nullptr);
  env->SetObjectArrayElement(answer, 0, outcome.result);
  env->SetObjectArrayElement(answer, 1, outcome.pending);
  env->SetObjectArrayElement(answer, 2, left);
  if (outcome.result != nullptr) env->DeleteGlobalRef(outcome.result);
  if (outcome.pending != nullptr) env->DeleteGlobalRef(outcome.pending);
  return answer;
}
