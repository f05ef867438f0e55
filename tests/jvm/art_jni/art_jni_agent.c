/*
 * A JVMTI agent that makes HotSpot's JNI answer as Android's runtime (ART) does wherever
 * the library can see a difference: the text functions. Loaded with
 * -agentpath:libvemo_art_jni_agent.so, it replaces five entries of the JNI function table
 * (GetJNIFunctionTable/SetJNIFunctionTable). The rest of the table stays HotSpot's, and so
 * do -Xcheck:jni's checks, which sit in front of the table that SetJNIFunctionTable sets.
 *
 * What ART does, from its public sources (platform/art):
 *
 * 1. GetStringUTFChars, GetStringUTFRegion and GetStringUTFLength write a well-formed
 *    surrogate pair as ONE four-byte UTF-8 sequence, where the JNI specification (and
 *    HotSpot) write two three-byte halves: runtime/jni/jni_internal.cc sets
 *    kUtfUse4ByteSequence = true ("This is against the JNI spec"), kUtfUseShortZero =
 *    false (U+0000 stays C0 80) and kUtfReplaceBadSurrogates = false (a lone half stays
 *    three bytes); the encoder is ConvertUtf16ToUtf8 in libdexfile/dex/utf-inl.h. All
 *    else is written as HotSpot writes it, so the agent rewrites HotSpot's output: each
 *    high half directly followed by a low half becomes one four-byte sequence. Region
 *    output ends with a NUL on both VMs.
 *
 * 2. NewStringUTF decodes by the lead byte alone (jni_internal.cc, VisitUtf8Chars and
 *    NewStringUTFVisitor): a lead with bit 0x20 clear takes two bytes, else with bit 0x10
 *    clear three, else four, which become a surrogate pair; continuation bytes are not
 *    checked; a sequence cut short by the terminator becomes '?' and ends the text.
 *
 * 3. CheckJNI (on for debuggable apps and on emulators) aborts the app when NewStringUTF
 *    is given bytes it does not take as modified UTF-8. The strictest rule among the
 *    Android versions from level 21 on is the one of Android 5 to 7 (runtime/check_jni.cc,
 *    ScopedCheck::CheckUtfBytes, later versions also take four-byte sequences): lead bytes
 *    80-BF and F0-FF are "illegal start byte"s; a lead E0-EF needs two continuation bytes
 *    (10xxxxxx), a lead C0-DF one, else "illegal continuation byte". Overlong forms and
 *    surrogate halves pass. The agent checks by that rule and, as CheckJNI does, ends the
 *    process, after a line that the test harness counts as a JNI error
 *    ("FATAL ERROR in native method").
 *
 * The agent writes nothing else and has no state beyond the two tables.
 */
#include <jni.h>
#include <jvmti.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

/* HotSpot's own functions, as GetJNIFunctionTable gave them. */
static jniNativeInterface* hotspot;
static jniNativeInterface art;

static int isHighHalf(const unsigned char* p) { return p[0] == 0xED && (p[1] & 0xF0) == 0xA0; }
static int isLowHalf(const unsigned char* p) { return p[0] == 0xED && (p[1] & 0xF0) == 0xB0; }

static unsigned halfValue(const unsigned char* p) {
  return 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

/* Rewrites `length` bytes of HotSpot's modified UTF-8 in place into ART's form (rule 1);
 * returns the new length. HotSpot's output is well-formed, so a byte ED starts a
 * three-byte form. */
static size_t toArtForm(char* text, size_t length) {
  unsigned char* bytes = (unsigned char*)text;
  size_t out = 0;
  for (size_t i = 0; i < length;) {
    if (i + 6 <= length && isHighHalf(bytes + i) && isLowHalf(bytes + i + 3)) {
      const unsigned value = 0x10000u + ((halfValue(bytes + i) - 0xD800u) << 10) + (halfValue(bytes + i + 3) - 0xDC00u);
      bytes[out++] = (unsigned char)(0xF0 | (value >> 18));
      bytes[out++] = (unsigned char)(0x80 | ((value >> 12) & 0x3F));
      bytes[out++] = (unsigned char)(0x80 | ((value >> 6) & 0x3F));
      bytes[out++] = (unsigned char)(0x80 | (value & 0x3F));
      i += 6;
    } else {
      bytes[out++] = bytes[i++];
    }
  }
  return out;
}

#define NOINLINE __attribute__((noinline))

/* What the work of a replaced function left in the stack (its frames, HotSpot's frames
 * below them, registers spilled there) may hold a secret too, and the suite looks below the
 * caller's frame as well: the VM that the agent stands in for leaves nothing there, so each
 * replaced function zeroes the stack below its own frame once its work has returned. */
enum { kWorkStackBound = 16 * 1024 };

static NOINLINE void wipeStackBelowCaller(void) {
  volatile unsigned char below[kWorkStackBound];
  for (size_t i = 0; i < sizeof below; ++i) below[i] = 0;
}

/* The agent's own copies of a string may hold a secret: they are zeroed before they are
 * freed, as the library's are (the suite looks for copies left behind). */
static void wipeAndFree(void* block, size_t size) {
  volatile unsigned char* bytes = block;
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
  free(block);
}

static void* allocateOrEnd(size_t size) {
  void* block = malloc(size);
  if (block == NULL) {
    fprintf(stderr, "FATAL ERROR in native method: art_jni_agent: out of memory\n");
    abort();
  }
  return block;
}

/* Number of well-formed surrogate pairs in the string: each is two bytes shorter in
 * ART's form. */
static jsize surrogatePairs(JNIEnv* env, jstring string) {
  const jsize length = hotspot->GetStringLength(env, string);
  if (length <= 0) return 0;
  jchar* units = allocateOrEnd((size_t)length * sizeof(jchar));
  hotspot->GetStringRegion(env, string, 0, length, units);
  jsize pairs = 0;
  for (jsize i = 0; i + 1 < length; ++i) {
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++pairs;
      ++i;
    }
  }
  wipeAndFree(units, (size_t)length * sizeof(jchar));
  return pairs;
}

static NOINLINE jsize artGetStringUTFLengthWork(JNIEnv* env, jstring string) {
  const jsize length = hotspot->GetStringUTFLength(env, string);
  return length - 2 * surrogatePairs(env, string);
}

/* HotSpot's buffer, rewritten in place (ART's form is never longer), so HotSpot's own
 * ReleaseStringUTFChars frees it. */
static NOINLINE const char* artGetStringUTFCharsWork(JNIEnv* env, jstring string, jboolean* isCopy) {
  char* chars = (char*)hotspot->GetStringUTFChars(env, string, isCopy);
  if (chars != NULL) chars[toArtForm(chars, strlen(chars))] = '\0';
  return chars;
}

static NOINLINE void artGetStringUTFRegionWork(JNIEnv* env, jstring string, jsize start, jsize length, char* buffer) {
  /* HotSpot's form of the region may be longer than the caller's buffer, which is sized
   * for ART's: take it into room of our own first. At most three bytes a unit. */
  const size_t room = length > 0 ? 3 * (size_t)length + 1 : 1;
  char* hotspotForm = allocateOrEnd(room);
  hotspotForm[0] = '\0';
  hotspot->GetStringUTFRegion(env, string, start, length, hotspotForm);
  /* ART writes nothing for a length of 0 and no buffer. */
  if (buffer != NULL && !hotspot->ExceptionCheck(env)) {
    const size_t artLength = toArtForm(hotspotForm, strlen(hotspotForm));
    memcpy(buffer, hotspotForm, artLength);
    buffer[artLength] = '\0';
  }
  wipeAndFree(hotspotForm, room);
}

/* CheckJNI aborts the app; a core file of a test's deliberate end would be of no use. */
static void endAsCheckJniDoes(void) {
  const struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  abort();
}

/* Rule 3: NULL when CheckJNI of Android 5 to 7 takes `text`, otherwise the kind of the
 * offending byte, which goes to *byte. */
static const char* strictCheckJniRefusal(const char* text, unsigned* byte) {
  const unsigned char* p = (const unsigned char*)text;
  while (*p != '\0') {
    const unsigned lead = *p++;
    size_t continuations;
    switch (lead >> 4) {
      case 0x8: case 0x9: case 0xA: case 0xB: case 0xF:
        *byte = lead;
        return "start";
      case 0xE:
        continuations = 2;
        break;
      case 0xC: case 0xD:
        continuations = 1;
        break;
      default:
        continuations = 0;
        break;
    }
    for (; continuations > 0; --continuations) {
      const unsigned next = *p++;
      if ((next & 0xC0) != 0x80) {
        *byte = next;
        return "continuation";
      }
    }
  }
  return NULL;
}

/* Rule 2: the UTF-16 units that ART makes of `text` (at most one per byte). */
static jsize decodeAsArt(const unsigned char* text, size_t length, jchar* units) {
  jsize count = 0;
  for (size_t i = 0; i < length;) {
    const unsigned lead = text[i];
    const size_t size = (lead & 0x80) == 0 ? 1 : (lead & 0x20) == 0 ? 2 : (lead & 0x10) == 0 ? 3 : 4;
    if (length - i < size) {
      units[count++] = '?';
      break;
    }
    const unsigned char* p = text + i;
    if (size == 1) {
      units[count++] = lead;
    } else if (size == 2) {
      units[count++] = (jchar)(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    } else if (size == 3) {
      units[count++] = (jchar)(((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
    } else {
      const unsigned value = ((lead & 0x0Fu) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      const unsigned bits = value - 0x10000u;
      units[count++] = (jchar)(0xD800u | ((bits >> 10) & 0x3FFu));
      units[count++] = (jchar)(0xDC00u | (bits & 0x3FFu));
    }
    i += size;
  }
  return count;
}

static NOINLINE jstring artNewStringUTFWork(JNIEnv* env, const char* text) {
  if (text == NULL) return NULL;
  unsigned refused = 0;
  const char* kind = strictCheckJniRefusal(text, &refused);
  if (kind != NULL) {
    fprintf(stderr,
            "FATAL ERROR in native method: JNI DETECTED ERROR IN APPLICATION: "
            "input is not valid Modified UTF-8: illegal %s byte %#x\n    in call to NewStringUTF\n",
            kind, refused);
    fflush(stderr);
    endAsCheckJniDoes();
  }
  const size_t length = strlen(text);
  jchar* units = allocateOrEnd((length + 1) * sizeof(jchar));
  const jsize count = decodeAsArt((const unsigned char*)text, length, units);
  jstring string = hotspot->NewString(env, units, count);
  wipeAndFree(units, (length + 1) * sizeof(jchar));
  return string;
}

static jsize JNICALL artGetStringUTFLength(JNIEnv* env, jstring string) {
  const jsize length = artGetStringUTFLengthWork(env, string);
  wipeStackBelowCaller();
  return length;
}

static const char* JNICALL artGetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
  const char* chars = artGetStringUTFCharsWork(env, string, isCopy);
  wipeStackBelowCaller();
  return chars;
}

static void JNICALL artGetStringUTFRegion(JNIEnv* env, jstring string, jsize start, jsize length, char* buffer) {
  artGetStringUTFRegionWork(env, string, start, length, buffer);
  wipeStackBelowCaller();
}

static jstring JNICALL artNewStringUTF(JNIEnv* env, const char* text) {
  jstring string = artNewStringUTFWork(env, text);
  wipeStackBelowCaller();
  return string;
}

static void JNICALL installArtFunctions(jvmtiEnv* jvmti, JNIEnv* env, jthread thread) {
  (void)env;
  (void)thread;
  if ((*jvmti)->GetJNIFunctionTable(jvmti, &hotspot) != JVMTI_ERROR_NONE) {
    fprintf(stderr, "FATAL ERROR in native method: art_jni_agent: GetJNIFunctionTable failed\n");
    abort();
  }
  art = *hotspot;
  art.GetStringUTFLength = artGetStringUTFLength;
  art.GetStringUTFChars = artGetStringUTFChars;
  art.GetStringUTFRegion = artGetStringUTFRegion;
  art.NewStringUTF = artNewStringUTF;
  if ((*jvmti)->SetJNIFunctionTable(jvmti, &art) != JVMTI_ERROR_NONE) {
    fprintf(stderr, "FATAL ERROR in native method: art_jni_agent: SetJNIFunctionTable failed\n");
    abort();
  }
}

/* The table can be read and set from the live phase on: the agent sets it at VMInit, long
 * before any application class loads the library. */
JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void* reserved) {
  (void)options;
  (void)reserved;
  jvmtiEnv* jvmti = NULL;
  if ((*vm)->GetEnv(vm, (void**)&jvmti, JVMTI_VERSION_1_2) != JNI_OK) return JNI_ERR;
  jvmtiEventCallbacks callbacks;
  memset(&callbacks, 0, sizeof callbacks);
  callbacks.VMInit = installArtFunctions;
  if ((*jvmti)->SetEventCallbacks(jvmti, &callbacks, sizeof callbacks) != JVMTI_ERROR_NONE) return JNI_ERR;
  if ((*jvmti)->SetEventNotificationMode(jvmti, JVMTI_ENABLE, JVMTI_EVENT_VM_INIT, NULL) != JVMTI_ERROR_NONE) {
    return JNI_ERR;
  }
  return JNI_OK;
}
