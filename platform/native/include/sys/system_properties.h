// Desktop stand-in for Android's system property lookup (in libc on Android, in the
// desktop libandroid.so here). Properties come from the file named by
// VEMO_SYSTEM_PROPERTIES, one "name=value" per line.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Size of a value buffer: the longest value plus its terminating NUL.
#define PROP_VALUE_MAX 92

// Copies the value of `name` (at most PROP_VALUE_MAX - 1 bytes, then a NUL) into `value`
// and returns its length. A missing file or name gives an empty value and 0.
int __system_property_get(const char* name, char* value);

#ifdef __cplusplus
}
#endif
