// libvemoCpp.so's plain exports, for other native code of the app:
//
//   #include <vemoCpp/vemoCpp.h>      // this file; it includes <vemoCpp/sm4.h>
//   // link against libvemoCpp.so
//
// Every function here keeps an unmangled name, even where it takes or returns a
// std::string or std::vector (the library and its callers are built with the same C++
// runtime). Only checkFunction carries a mangled symbol. The natives of
// com.qlmx.jni.NativeUtils are not declared here: the virtual machine finds them by
// their Java_com_qlmx_jni_NativeUtils_* symbols.
//
// Common rules:
//  - A function that takes a JNIEnv* must be called on that env's thread, with no Java
//    exception pending.
//  - Who raises: a Java exception of the library's own goes back to Java only, from the
//    natives of com.qlmx.jni.NativeUtils (an OutOfMemoryError where native memory ran
//    out). The functions here answer native code: they report every failure, exhausted
//    native memory included, by their result alone (null, false, empty) and never call
//    Throw or ThrowNew. An exception that a JNI function or a called Java method left
//    pending stays as it was left, for the caller: check ExceptionCheck after each call.
//  - A result longer than its type can hold counts as memory running out: in a 32-bit
//    process a std::string holds at most 1,073,741,823 bytes (max_size()), less than the
//    longest Java array or string.
//  - Exceptions and std types cross from the library into the caller, so both must use
//    the one shared C++ runtime: on Android, a library built with c++_shared beside
//    libc++_shared.so; the default build has a private runtime, whose exceptions the
//    caller cannot catch (README: Native callers).
//  - Java references returned are new local references of the caller's frame.
//  - Text taken from Java is its modified UTF-8 form, as GetStringUTFChars gives it.
#ifndef VEMOCPP_VEMOCPP_H
#define VEMOCPP_VEMOCPP_H

#include <jni.h>

#include <string>
#include <vector>

#include "vemoCpp/export.h"
// SM4 cipher: sm4_ctx, SM4_MODE_ENCRYPT and the four sm4_* exports (C-compatible header).
#include "vemoCpp/sm4.h"

#if defined(__clang__)
// The C++ types below cross an extern "C" boundary on purpose; see above.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" {

// ---- Conversions -----------------------------------------------------------------

// Value 0-15 of one hex digit of either case; 0 for any other byte.
VEMO_EXPORT int hexCharToValue(char c);

// Compact hex (two digits per byte, no separators, either case) to a malloc'd buffer
// that the caller frees. Stores the byte count through *count. A non-hex character
// counts as digit 0. Null for a null string or count pointer, an odd digit count, or
// exhausted memory. An empty text gives a count of 0 and a non-null buffer.
VEMO_EXPORT unsigned char* hexStringToUnsignedChar(JNIEnv* env, jstring text, int* count);

// Copies `length` bytes of `buffer` into a new Java byte array and frees `buffer`, on
// every path. Null for a null buffer, a negative length, or when the array cannot be made.
VEMO_EXPORT jbyteArray hexStringToJByteArray2(JNIEnv* env, unsigned char* buffer, int length);

// Every element of the array, NUL bytes included; empty for a null array, and empty as
// when memory runs out for an array longer than a std::string can hold.
VEMO_EXPORT std::string byteArrayToStdString(JNIEnv* env, jbyteArray array);

// Pieces of `text` between occurrences of `delimiter`, in order, matches never
// overlapping. Empty pieces are kept only with `keepEmpty`. An empty delimiter gives
// the whole text as one piece (none for an empty text without `keepEmpty`).
VEMO_EXPORT std::vector<std::string> split(const std::string& text, const std::string& delimiter,
                                           bool keepEmpty);

// True for a null string or one of length 0.
VEMO_EXPORT bool isJStringEmpty(JNIEnv* env, jstring text);

// True for a null string, an empty one, or one made only of ASCII white space.
VEMO_EXPORT bool isJStringBlank(JNIEnv* env, jstring text);

// The string's modified UTF-8 bytes; empty for a null string or when memory runs out,
// also when they are more than a std::string can hold.
VEMO_EXPORT std::string jstring2StdStringOldWay(JNIEnv* env, jstring text);

// A malloc'd NUL-terminated copy of the modified UTF-8 text, which the caller frees;
// null for a null string or when memory runs out.
VEMO_EXPORT char* convertJStringToChars(JNIEnv* env, jstring text);

// Spaced hex (one number per byte, separated by single spaces) to bytes; each token
// keeps its low 8 bits. Throws std::invalid_argument for an empty token or one that does
// not start with a hex digit (after optional white space, sign and 0x), and
// std::out_of_range for a token beyond 64 bits.
VEMO_EXPORT std::vector<unsigned char> hexStringToBytes(const std::string& text);

// hexStringToBytes into a new Java byte array. Null, with nothing pending, for text that
// hexStringToBytes refuses (no C++ exception leaves a function that takes a JNIEnv*), and
// null when the array cannot be made (the VM's OutOfMemoryError then pending).
VEMO_EXPORT jbyteArray hexStringToJByteArray(JNIEnv* env, const std::string& text);

// ---- Module loader ---------------------------------------------------------------

// Extracts the packaged module `assetName` from the context's assets to the file
// `moduleFileName` (which starts with "/") in the app-private ".dex" directory and
// puts its classes in front of the app class loader's. A missing module (no such asset,
// one shorter than 2,048 bytes, or a short read) changes nothing. The module file is
// replaced only by a whole new one, with mode 0444; when it cannot be, the file already
// there is loaded. Null arguments (the second is never read) change nothing.
VEMO_EXPORT void loadDex(JNIEnv* env, void* unused, jobject context, const char* assetName,
                         const char* moduleFileName);

// ---- Credentials and signature ---------------------------------------------------

// Independent copies of the whole slot, every byte. The copy is the caller's: the library
// wipes its own copies of a credential, but not this one; a caller done with a secret
// zeroes the string's bytes before it goes.
VEMO_EXPORT std::string getAppId();
VEMO_EXPORT std::string getAppKey();
VEMO_EXPORT std::string getAppSecret();

// Threads of the caller's own: getSign, doencrypt and doencryptECB call the host classes
// MD5Util and SM4Util, found by name with FindClass as the calling thread sees them. On a
// thread that native code attached itself (AttachCurrentThread) FindClass starts from the
// system class loader, which on Android never sees the app's classes (Android's "JNI
// tips", "FAQ: Why didn't FindClass find my class?"); there the classes are loaded through
// the app class loader that init, init3 or loadDex was last given in this process, and the
// result is the same as on a Java thread. Before any of them has run (no app class loader
// known), such a call gives null with the lookup's NoClassDefFoundError pending; where that
// loader does not see the class either, null with its ClassNotFoundException pending. Each
// call's own local references end with it, so one attached thread may call these any
// number of times; the results are the caller's to delete.

// The host's MD5Util.stringMD5 of appId + appKey + timestamp + hexToString(appSecret).
// Null for a null timestamp, a missing class or method, or a null or throwing
// hexToString.
VEMO_EXPORT jstring getSign(JNIEnv* env, jstring timestamp);

// ---- SM4 bridge (through the host's SM4Util class) -------------------------------

// SM4Util.encrypt (encrypt != 0) or decrypt with the three arrays, in order.
VEMO_EXPORT jbyteArray doencrypt(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key,
                                 jbyteArray iv);

// SM4Util.encryptECB (encrypt != 0) or decryptECB with the two arrays, in order.
VEMO_EXPORT jbyteArray doencryptECB(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key);

// ---- TEA codec (big-endian TEA, ECB, padded final block) ---------------------------

// Encrypts a Java byte array with the built-in codec key: 8*(n/8)+8 bytes. Writes
// progress lines to standard output. Null for a null array, and at once, before any work,
// for one whose ciphertext would be longer than INT_MAX bytes (n over 2,147,483,639).
VEMO_EXPORT jbyteArray VemoCard1GH5DS8A(JNIEnv* env, jbyteArray plaintext);

// Decrypts with the built-in codec key. Null for a null array, a length of 0 or not a
// multiple of 8, or a pad count that leaves no bytes.
VEMO_EXPORT jbyteArray VemoCard5FG86SC4(JNIEnv* env, jbyteArray ciphertext);

// Encrypts n >= 0 bytes into `out`, which has room for 8*(n/8)+8 bytes; returns that count.
// Writes progress lines to standard output (puts): one opening line, then "memcpy",
// "VemoCard5QNEUR72", "memcpy" per whole block. A negative n, or one whose count would be
// beyond INT_MAX (n over 2,147,483,639), reads, writes and prints nothing and returns 0.
VEMO_EXPORT int VemoCardA6DJMK4U(const unsigned char* in, int n, const unsigned char* key,
                                 unsigned char* out);

// Decrypts the n/8 whole blocks of `in` into `out`; returns 8*(n/8) minus the last
// decrypted byte, which may be 0 or negative for input that is no ciphertext. Reads and
// writes nothing for n < 8 and returns 0.
VEMO_EXPORT int VemoCardEF8H9UJD(const unsigned char* in, int n, const unsigned char* key,
                                 unsigned char* out);

// One 8-byte block under a 16-byte key; `in` and `out` may be the same block.
VEMO_EXPORT void VemoCard5QNEUR72(const unsigned char* in, const unsigned char* key, unsigned char* out);
VEMO_EXPORT void VemoCard9DCV8T7P(const unsigned char* in, const unsigned char* key, unsigned char* out);

// ---- Lifecycle -------------------------------------------------------------------

// Empties the four credential slots, zeroing what they held.
VEMO_EXPORT void JNI_OnUnload(JavaVM* vm, void* reserved);

}  // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Only named by checkFunction's signature; never defined.
struct JValue;

// Kept for binary compatibility; returns 0 and reads nothing.
VEMO_EXPORT int checkFunction(JNINativeMethod* method, const char* name, const char* signature,
                              void (**function)(const unsigned int*, JValue*));

#endif  // VEMOCPP_VEMOCPP_H
