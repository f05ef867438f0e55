// JNI faults for the fault-injection sweep, and the harness that calls the plain exports
// for it: the home of com.qlmx.test.FaultInjection's natives, loaded by System.load.
//
// While armed, the calling thread's JNIEnv uses a function table of ours that forwards to
// the VM's own (the -Xcheck:jni one under -Xcheck:jni, so its checks still run). A call
// counts only when it comes from libvemoCpp.so itself (its return address lies in the
// library's mapping); the k-th such call of a kind fails as the JNI specification lets it:
//  - kind 1: any call that can fail with valid arguments gives its failure result with an
//    exception pending: NoClassDefFoundError from FindClass, NoSuchMethodError and
//    NoSuchFieldError from the ID lookups, a RuntimeException "thrown by" the Java method
//    or constructor that Call*/NewObject runs, OutOfMemoryError from everything that
//    allocates (New*, Get*Chars, Get*Elements, PushLocalFrame, MonitorEnter...);
//  - kind 2: Get*Chars, Get*Elements, Get*Critical give null and MonitorEnter JNI_ERR with
//    nothing pending (as a VM may when it cannot pin or copy);
//  - kinds 3 and 4: the library's k-th allocation fails, or the k-th and every later one
//    (fault_alloc.c, preloaded; absent under AddressSanitizer).
// Every kind also counts whether what the library took it gave back: Get*/Release*,
// PushLocalFrame/PopLocalFrame, MonitorEnter/MonitorExit.
//
// The injected exception is made before it is thrown and then thrown with Throw, so that
// nothing of ours checks it on the library's behalf: -Xcheck:jni still sees whether the
// library checks for it.
//
// The exports that call host classes are also called on a thread of the harness's own,
// attached for the call as an app's native threads are. There FindClass answers as
// Android's does on such a thread, whose system class loader never sees the app's
// classes: for the app's classes (com/qlmx/...) it fails with NoClassDefFoundError. That is
// the platform's answer, not an injected failure, and no failure point; the library then
// goes to the app class loader, whose calls are.
#include <dlfcn.h>
#include <jni.h>
#include <link.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "thrown_type.h"
#include "library_range.h"
#include "vemoCpp/vemoCpp.h"

namespace {

enum Kind : int { kNormal = 0, kJniWithException = 1, kJniNothingPending = 2, kAllocationAt = 3, kAllocationFrom = 4 };

// Which failure a function can show.
enum class Fails { kWithException, kWithExceptionOrQuietly };

struct State {
  const JNINativeInterface_* vm = nullptr;  // the VM's own table
  JNINativeInterface_ wrapped{};
  uintptr_t libraryStart = 0;
  uintptr_t libraryEnd = 0;
  Kind kind = kNormal;
  long failAt = 0;
  long reached = 0;
  long unpaired = 0;  // Get minus Release, Push minus Pop, Enter minus Exit
  jthrowable injected = nullptr;  // global reference to the last injected exception
  bool appClassesHidden = false;  // FindClass answers as on a thread the app attached itself
} state;

// Allocation faults, when fault_alloc.c is preloaded.
struct AllocationFaults {
  int (*track)() = nullptr;
  void (*arm)(int, unsigned long) = nullptr;
  unsigned long (*disarm)() = nullptr;
  long (*liveBlocks)() = nullptr;
  bool present() const { return track != nullptr && arm != nullptr && disarm != nullptr && liveBlocks != nullptr; }
} allocation;

bool fromLibrary(const void* caller) {
  const auto address = reinterpret_cast<uintptr_t>(caller);
  return address >= state.libraryStart && address < state.libraryEnd;
}

// Whether this call, made by the library, is the one to fail.
bool failHere(Fails how) {
  if (state.kind == kJniWithException) return ++state.reached == state.failAt;
  if (state.kind == kJniNothingPending && how == Fails::kWithExceptionOrQuietly) {
    return ++state.reached == state.failAt;
  }
  return false;
}

// Leaves a new exception of `className` pending and remembers it.
void inject(JNIEnv* env, const char* className) {
  const JNINativeInterface_* vm = state.vm;
  jclass type = vm->FindClass(env, className);
  jmethodID init = vm->GetMethodID(env, type, "<init>", "(Ljava/lang/String;)V");
  jstring message = vm->NewStringUTF(env, "injected by the fault sweep");
  auto error = static_cast<jthrowable>(vm->NewObject(env, type, init, message));
  if (state.injected != nullptr) vm->DeleteGlobalRef(env, state.injected);
  state.injected = static_cast<jthrowable>(vm->NewGlobalRef(env, error));
  vm->DeleteLocalRef(env, message);
  vm->DeleteLocalRef(env, type);
  vm->Throw(env, error);
  vm->DeleteLocalRef(env, error);
}

// The failure of a call that may fail quietly (kind 2) or with `className` pending (kind 1).
void failure(JNIEnv* env, const char* className) {
  if (state.kind == kJniWithException) inject(env, className);
}

constexpr const char* kOutOfMemory = "java/lang/OutOfMemoryError";
constexpr const char* kThrownByJava = "java/lang/RuntimeException";

#define CALLER __builtin_return_address(0)

// ---- lookups -----------------------------------------------------------------------

// As FindClass fails for an app's class where the system class loader decides.
jclass notFoundByTheSystemLoader(JNIEnv* env, const char* name) {
  const JNINativeInterface_* vm = state.vm;
  vm->ThrowNew(env, vm->FindClass(env, "java/lang/NoClassDefFoundError"), name);
  return nullptr;
}

jclass FindClass(JNIEnv* env, const char* name) {
  if (fromLibrary(CALLER)) {
    if (state.appClassesHidden && std::strncmp(name, "com/qlmx/", 9) == 0) return notFoundByTheSystemLoader(env, name);
    if (failHere(Fails::kWithException)) {
      inject(env, "java/lang/NoClassDefFoundError");
      return nullptr;
    }
  }
  return state.vm->FindClass(env, name);
}

#define ID_LOOKUP(Function, Id, errorClass)                                         \
  Id Function(JNIEnv* env, jclass type, const char* name, const char* signature) {  \
    if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {                   \
      inject(env, errorClass);                                                      \
      return nullptr;                                                               \
    }                                                                               \
    return state.vm->Function(env, type, name, signature);                          \
  }
ID_LOOKUP(GetMethodID, jmethodID, "java/lang/NoSuchMethodError")
ID_LOOKUP(GetStaticMethodID, jmethodID, "java/lang/NoSuchMethodError")
ID_LOOKUP(GetFieldID, jfieldID, "java/lang/NoSuchFieldError")
ID_LOOKUP(GetStaticFieldID, jfieldID, "java/lang/NoSuchFieldError")

// ---- calls of Java code ------------------------------------------------------------

#define CALL_V(Function, Result, Target)                                               \
  Result Function(JNIEnv* env, Target target, jmethodID method, va_list args) {         \
    if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {                      \
      inject(env, kThrownByJava);                                                      \
      return Result{};                                                                 \
    }                                                                                  \
    return state.vm->Function(env, target, method, args);                              \
  }
CALL_V(CallObjectMethodV, jobject, jobject)
CALL_V(CallBooleanMethodV, jboolean, jobject)
CALL_V(CallIntMethodV, jint, jobject)
CALL_V(CallStaticObjectMethodV, jobject, jclass)
CALL_V(CallStaticBooleanMethodV, jboolean, jclass)
CALL_V(CallStaticIntMethodV, jint, jclass)
CALL_V(NewObjectV, jobject, jclass)

#define CALL_VOID_V(Function, Target)                                                  \
  void Function(JNIEnv* env, Target target, jmethodID method, va_list args) {          \
    if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {                      \
      inject(env, kThrownByJava);                                                      \
      return;                                                                          \
    }                                                                                  \
    state.vm->Function(env, target, method, args);                                     \
  }
CALL_VOID_V(CallVoidMethodV, jobject)
CALL_VOID_V(CallStaticVoidMethodV, jclass)

// ---- allocation by the VM ----------------------------------------------------------

jstring NewStringUTF(JNIEnv* env, const char* bytes) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewStringUTF(env, bytes);
}

jstring NewString(JNIEnv* env, const jchar* chars, jsize length) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewString(env, chars, length);
}

jbyteArray NewByteArray(JNIEnv* env, jsize length) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewByteArray(env, length);
}

jobjectArray NewObjectArray(JNIEnv* env, jsize length, jclass type, jobject initial) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewObjectArray(env, length, type, initial);
}

jobject NewGlobalRef(JNIEnv* env, jobject object) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewGlobalRef(env, object);
}

jweak NewWeakGlobalRef(JNIEnv* env, jobject object) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return nullptr;
  }
  return state.vm->NewWeakGlobalRef(env, object);
}

jint EnsureLocalCapacity(JNIEnv* env, jint capacity) {
  if (fromLibrary(CALLER) && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return JNI_ERR;
  }
  return state.vm->EnsureLocalCapacity(env, capacity);
}

// ---- what is taken and given back --------------------------------------------------

jint PushLocalFrame(JNIEnv* env, jint capacity) {
  const bool counted = fromLibrary(CALLER);
  if (counted && failHere(Fails::kWithException)) {
    inject(env, kOutOfMemory);
    return JNI_ERR;
  }
  const jint result = state.vm->PushLocalFrame(env, capacity);
  if (counted && result == JNI_OK) ++state.unpaired;
  return result;
}

jobject PopLocalFrame(JNIEnv* env, jobject result) {
  if (fromLibrary(CALLER)) --state.unpaired;
  return state.vm->PopLocalFrame(env, result);
}

jint MonitorEnter(JNIEnv* env, jobject object) {
  const bool counted = fromLibrary(CALLER);
  if (counted && failHere(Fails::kWithExceptionOrQuietly)) {
    failure(env, kOutOfMemory);
    return JNI_ERR;
  }
  const jint result = state.vm->MonitorEnter(env, object);
  if (counted && result == JNI_OK) ++state.unpaired;
  return result;
}

jint MonitorExit(JNIEnv* env, jobject object) {
  if (fromLibrary(CALLER)) --state.unpaired;
  return state.vm->MonitorExit(env, object);
}

#define TAKE_AND_GIVE_BACK(Get, Release, Result, Source, GetParams, GetArgs, ReleaseParams, ReleaseArgs) \
  Result Get(JNIEnv* env, Source source GetParams) {                                                      \
    const bool counted = fromLibrary(CALLER);                                                             \
    if (counted && failHere(Fails::kWithExceptionOrQuietly)) {                                            \
      failure(env, kOutOfMemory);                                                                         \
      return nullptr;                                                                                     \
    }                                                                                                     \
    Result taken = state.vm->Get(env, source GetArgs);                                                    \
    if (counted && taken != nullptr) ++state.unpaired;                                                    \
    return taken;                                                                                         \
  }                                                                                                       \
  void Release(JNIEnv* env, Source source ReleaseParams) {                                                \
    if (fromLibrary(CALLER)) --state.unpaired;                                                            \
    state.vm->Release(env, source ReleaseArgs);                                                           \
  }
#define COMMA ,
TAKE_AND_GIVE_BACK(GetStringUTFChars, ReleaseStringUTFChars, const char*, jstring, COMMA jboolean* isCopy,
                   COMMA isCopy, COMMA const char* chars, COMMA chars)
TAKE_AND_GIVE_BACK(GetStringChars, ReleaseStringChars, const jchar*, jstring, COMMA jboolean* isCopy, COMMA isCopy,
                   COMMA const jchar* chars, COMMA chars)
TAKE_AND_GIVE_BACK(GetStringCritical, ReleaseStringCritical, const jchar*, jstring, COMMA jboolean* isCopy,
                   COMMA isCopy, COMMA const jchar* chars, COMMA chars)
TAKE_AND_GIVE_BACK(GetByteArrayElements, ReleaseByteArrayElements, jbyte*, jbyteArray, COMMA jboolean* isCopy,
                   COMMA isCopy, COMMA jbyte* elements COMMA jint mode, COMMA elements COMMA mode)
TAKE_AND_GIVE_BACK(GetPrimitiveArrayCritical, ReleasePrimitiveArrayCritical, void*, jarray,
                   COMMA jboolean* isCopy, COMMA isCopy, COMMA void* elements COMMA jint mode,
                   COMMA elements COMMA mode)

void buildTable(const JNINativeInterface_* vm) {
  state.vm = vm;
  state.wrapped = *vm;
  JNINativeInterface_& t = state.wrapped;
  t.FindClass = FindClass;
  t.GetMethodID = GetMethodID;
  t.GetStaticMethodID = GetStaticMethodID;
  t.GetFieldID = GetFieldID;
  t.GetStaticFieldID = GetStaticFieldID;
  t.CallObjectMethodV = CallObjectMethodV;
  t.CallBooleanMethodV = CallBooleanMethodV;
  t.CallIntMethodV = CallIntMethodV;
  t.CallVoidMethodV = CallVoidMethodV;
  t.CallStaticObjectMethodV = CallStaticObjectMethodV;
  t.CallStaticBooleanMethodV = CallStaticBooleanMethodV;
  t.CallStaticIntMethodV = CallStaticIntMethodV;
  t.CallStaticVoidMethodV = CallStaticVoidMethodV;
  t.NewObjectV = NewObjectV;
  t.NewStringUTF = NewStringUTF;
  t.NewString = NewString;
  t.NewByteArray = NewByteArray;
  t.NewObjectArray = NewObjectArray;
  t.NewGlobalRef = NewGlobalRef;
  t.NewWeakGlobalRef = NewWeakGlobalRef;
  t.EnsureLocalCapacity = EnsureLocalCapacity;
  t.PushLocalFrame = PushLocalFrame;
  t.PopLocalFrame = PopLocalFrame;
  t.MonitorEnter = MonitorEnter;
  t.MonitorExit = MonitorExit;
  t.GetStringUTFChars = GetStringUTFChars;
  t.ReleaseStringUTFChars = ReleaseStringUTFChars;
  t.GetStringChars = GetStringChars;
  t.ReleaseStringChars = ReleaseStringChars;
  t.GetStringCritical = GetStringCritical;
  t.ReleaseStringCritical = ReleaseStringCritical;
  t.GetByteArrayElements = GetByteArrayElements;
  t.ReleaseByteArrayElements = ReleaseByteArrayElements;
  t.GetPrimitiveArrayCritical = GetPrimitiveArrayCritical;
  t.ReleasePrimitiveArrayCritical = ReleasePrimitiveArrayCritical;
}

template <typename F>
void bind(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// ---- the plain exports, called as other native code of the app calls them -----------

// What an export gave: "fail" for its failure result, "ok:<value>" otherwise, then "|"
// and what is pending: "none", "injected" or "other:<exception>".
class ExportCall {
 public:
  ExportCall(JNIEnv* env, jobjectArray args) : env_(env), args_(args) {}

  jobject arg(int i) { return env_->GetObjectArrayElement(args_, i); }
  jstring text(int i) { return static_cast<jstring>(arg(i)); }
  jbyteArray bytes(int i) { return static_cast<jbyteArray>(arg(i)); }
  std::string utf(int i) {
    jstring s = text(i);
    const char* chars = env_->GetStringUTFChars(s, nullptr);
    std::string copy(chars);
    env_->ReleaseStringUTFChars(s, chars);
    return copy;
  }
  std::vector<unsigned char> byteVector(int i) {
    jbyteArray array = bytes(i);
    std::vector<unsigned char> copy(static_cast<size_t>(env_->GetArrayLength(array)));
    env_->GetByteArrayRegion(array, 0, static_cast<jsize>(copy.size()), reinterpret_cast<jbyte*>(copy.data()));
    return copy;
  }

  // Takes the pending exception, if any, before anything else may call JNI.
  void settle() {
    pending_ = env_->ExceptionOccurred();
    if (pending_ != nullptr) env_->ExceptionClear();
  }

  std::string describeArray(jbyteArray array) {
    if (array == nullptr) return "fail";
    const std::vector<unsigned char> copy = [&] {
      std::vector<unsigned char> v(static_cast<size_t>(env_->GetArrayLength(array)));
      env_->GetByteArrayRegion(array, 0, static_cast<jsize>(v.size()), reinterpret_cast<jbyte*>(v.data()));
      return v;
    }();
    return "ok:" + hex(copy.data(), copy.size());
  }
  std::string describeString(jstring s) {
    if (s == nullptr) return "fail";
    const char* chars = env_->GetStringUTFChars(s, nullptr);
    std::string copy = "ok:" + std::string(chars);
    env_->ReleaseStringUTFChars(s, chars);
    return copy;
  }
  static std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      out += digits[bytes[i] >> 4];
      out += digits[bytes[i] & 15];
    }
    return out;
  }

  jstring answer(const std::string& result) { return env_->NewStringUTF(answerText(result).c_str()); }

  // "<result>|<what is pending>", taken on the thread that made the call.
  std::string answerText(const std::string& result) {
    std::string pending = "none";
    if (pending_ != nullptr) {
      if (state.injected != nullptr && env_->IsSameObject(pending_, state.injected)) {
        pending = "injected";
      } else {
        jclass type = env_->GetObjectClass(pending_);
        jmethodID getName = env_->GetMethodID(env_->FindClass("java/lang/Class"), "getName", "()Ljava/lang/String;");
        auto name = static_cast<jstring>(env_->CallObjectMethod(type, getName));
        const char* chars = env_->GetStringUTFChars(name, nullptr);
        pending = std::string("other:") + chars;
        env_->ReleaseStringUTFChars(name, chars);
      }
    }
    return result + "|" + pending;
  }

 private:
  JNIEnv* env_;
  jobjectArray args_;
  jthrowable pending_ = nullptr;
};

std::string callExport(JNIEnv* env, const std::string& name, ExportCall& call) {
  if (name == "hexStringToUnsignedChar") {
    jstring text = call.text(0);
    int count = -1;
    unsigned char* bytes = hexStringToUnsignedChar(env, text, &count);
    call.settle();
    if (bytes == nullptr) return "fail";
    std::string result = "ok:" + ExportCall::hex(bytes, static_cast<size_t>(count));
    std::free(bytes);
    return result;
  }
  if (name == "hexStringToJByteArray2") {
    const std::vector<unsigned char> source = call.byteVector(0);
    auto* buffer = static_cast<unsigned char*>(std::malloc(source.size() + 1));
    std::memcpy(buffer, source.data(), source.size());
    jbyteArray array = hexStringToJByteArray2(env, buffer, static_cast<int>(source.size()));
    call.settle();
    return call.describeArray(array);
  }
  if (name == "byteArrayToStdString") {
    jbyteArray array = call.bytes(0);
    const std::string bytes = byteArrayToStdString(env, array);
    call.settle();
    return bytes.empty() ? "fail" : "ok:" + ExportCall::hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  if (name == "isJStringEmpty" || name == "isJStringBlank") {
    jstring text = call.text(0);
    const bool answer = name == "isJStringEmpty" ? isJStringEmpty(env, text) : isJStringBlank(env, text);
    call.settle();
    return answer ? "ok:true" : "ok:false";
  }
  if (name == "jstring2StdStringOldWay") {
    jstring text = call.text(0);
    const std::string bytes = jstring2StdStringOldWay(env, text);
    call.settle();
    return bytes.empty() ? "fail" : "ok:" + bytes;
  }
  if (name == "convertJStringToChars") {
    jstring text = call.text(0);
    char* chars = convertJStringToChars(env, text);
    call.settle();
    if (chars == nullptr) return "fail";
    std::string result = std::string("ok:") + chars;
    std::free(chars);
    return result;
  }
  if (name == "hexStringToJByteArray") {
    const std::string text = call.utf(0);
    jbyteArray array = hexStringToJByteArray(env, text);
    call.settle();
    return call.describeArray(array);
  }
  if (name == "loadDex") {
    jobject context = call.arg(0);
    const std::string asset = call.utf(1);
    const std::string file = call.utf(2);
    loadDex(env, nullptr, context, asset.c_str(), file.c_str());
    call.settle();
    return "ok:";
  }
  if (name == "getSign") {
    jstring timestamp = call.text(0);
    jstring sign = getSign(env, timestamp);
    call.settle();
    return call.describeString(sign);
  }
  if (name == "doencrypt" || name == "doencryptECB") {
    jbyteArray data = call.bytes(0);
    jbyteArray key = call.bytes(1);
    jbyteArray array = name == "doencrypt" ? doencrypt(env, JNI_TRUE, data, key, call.bytes(2))
                                           : doencryptECB(env, JNI_TRUE, data, key);
    call.settle();
    return call.describeArray(array);
  }
  if (name == "VemoCard1GH5DS8A" || name == "VemoCard5FG86SC4") {
    jbyteArray data = call.bytes(0);
    jbyteArray array = name == "VemoCard1GH5DS8A" ? VemoCard1GH5DS8A(env, data) : VemoCard5FG86SC4(env, data);
    call.settle();
    return call.describeArray(array);
  }
  // The exports without a JNIEnv: they report exhausted memory as a C++ caller expects,
  // by std::bad_alloc, which this library, with a C++ runtime of its own, catches only with
  // catch (...) and knows by the name its exception carries (thrown_type.h).
  try {
    if (name == "getAppId") return "ok:" + getAppId();
    if (name == "getAppKey") return "ok:" + getAppKey();
    if (name == "getAppSecret") return "ok:" + getAppSecret();
    if (name == "hexStringToBytes") {
      const std::vector<unsigned char> bytes = hexStringToBytes(call.utf(0));
      return "ok:" + ExportCall::hex(bytes.data(), bytes.size());
    }
    if (name == "split") {
      const std::vector<std::string> pieces = split(call.utf(0), "#", false);
      std::string joined = "ok:";
      for (const std::string& piece : pieces) joined += "[" + piece + "]";
      return joined;
    }
  } catch (...) {
    if (vemo::testing::caughtTypeName() == typeid(std::bad_alloc).name()) return "fail";
    throw;
  }
  return "unknown export " + name;
}

// `name` without its "@attached", called on a thread of the harness's own, attached to the
// VM for the call and given the calling thread's function table (the armed one, while a
// window is armed): "<result>|<what is pending>".
std::string callOnAttachedThread(JNIEnv* env, const std::string& name, jobjectArray args) {
  JavaVM* vm = nullptr;
  env->GetJavaVM(&vm);
  auto sharedArgs = static_cast<jobjectArray>(env->NewGlobalRef(args));
  const JNINativeInterface_* functions = env->functions;
  std::string answer = "not attached";
  std::thread caller([&] {
    JNIEnv* own = nullptr;
    JavaVMAttachArgs attachArgs{JNI_VERSION_1_6, const_cast<char*>("fault-sweep-native-caller"), nullptr};
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&own), &attachArgs) != JNI_OK) return;
    const JNINativeInterface_* ownFunctions = own->functions;
    own->functions = functions;
    state.appClassesHidden = true;
    ExportCall call(own, sharedArgs);
    std::string result;
    try {
      result = callExport(own, name, call);
    } catch (...) {
      call.settle();
      result = "threw";
    }
    state.appClassesHidden = false;
    own->functions = ownFunctions;
    answer = call.answerText(result);
    vm->DetachCurrentThread();
  });
  caller.join();
  env->DeleteGlobalRef(sharedArgs);
  return answer;
}

}  // namespace

extern "C" {

// Finds libvemoCpp.so's mapping (loaded before this library) and the allocation faults;
// true when those are present too.
JNIEXPORT jboolean JNICALL Java_com_qlmx_test_FaultInjection_start(JNIEnv*, jclass) {
  const LibraryRange library = libraryRangeOf(reinterpret_cast<const void*>(&hexCharToValue));
  if (library.end == 0) std::abort();
  state.libraryStart = library.start;
  state.libraryEnd = library.end;
  bind(allocation.track, "vemo_fault_alloc_track");
  bind(allocation.arm, "vemo_fault_alloc_arm");
  bind(allocation.disarm, "vemo_fault_alloc_disarm");
  bind(allocation.liveBlocks, "vemo_fault_alloc_live_blocks");
  return allocation.present() && allocation.track() != 0 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_qlmx_test_FaultInjection_arm(JNIEnv* env, jclass, jint kind, jint k) {
  if (state.vm == nullptr) buildTable(env->functions);
  state.kind = static_cast<Kind>(kind);
  state.failAt = k;
  state.reached = 0;
  state.unpaired = 0;
  if (state.injected != nullptr) {
    env->DeleteGlobalRef(state.injected);
    state.injected = nullptr;
  }
  if (allocation.present()) {
    const bool allocations = kind == kAllocationAt || kind == kAllocationFrom;
    allocation.arm(kind == kAllocationFrom ? 2 : 1, allocations ? static_cast<unsigned long>(k) : 0);
  }
  env->functions = &state.wrapped;
}

// Ends the armed window: {failure points of the armed kind reached, takings not given back}.
JNIEXPORT jlongArray JNICALL Java_com_qlmx_test_FaultInjection_disarmWindow(JNIEnv* env, jclass) {
  env->functions = state.vm;
  const unsigned long allocations = allocation.present() ? allocation.disarm() : 0;
  const bool allocationKind = state.kind == kAllocationAt || state.kind == kAllocationFrom;
  const jlong result[2] = {allocationKind ? static_cast<jlong>(allocations) : state.reached, state.unpaired};
  state.kind = kNormal;
  jlongArray array = env->NewLongArray(2);
  if (array != nullptr) env->SetLongArrayRegion(array, 0, 2, result);
  return array;
}

JNIEXPORT jthrowable JNICALL Java_com_qlmx_test_FaultInjection_injected(JNIEnv* env, jclass) {
  return state.injected == nullptr ? nullptr : static_cast<jthrowable>(env->NewLocalRef(state.injected));
}

JNIEXPORT jlong JNICALL Java_com_qlmx_test_FaultInjection_liveLibraryBlocks(JNIEnv*, jclass) {
  return allocation.present() ? allocation.liveBlocks() : -1;
}

JNIEXPORT jstring JNICALL Java_com_qlmx_test_FaultInjection_callExport(JNIEnv* env, jclass, jstring name,
                                                                       jobjectArray args) {
  const char* chars = env->GetStringUTFChars(name, nullptr);
  const std::string exportName(chars);
  env->ReleaseStringUTFChars(name, chars);
  const std::string attachedSuffix = "@attached";
  if (exportName.size() > attachedSuffix.size() &&
      exportName.compare(exportName.size() - attachedSuffix.size(), attachedSuffix.size(), attachedSuffix) == 0) {
    const std::string answer =
        callOnAttachedThread(env, exportName.substr(0, exportName.size() - attachedSuffix.size()), args);
    return env->NewStringUTF(answer.c_str());
  }
  ExportCall call(env, args);
  std::string result;
  try {
    result = callExport(env, exportName, call);
  } catch (...) {
    call.settle();
    result = "threw";
  }
  return call.answer(result);
}

}  // extern "C"
