// Desktop stand-in for the Android log interface: the part libvemoCpp uses.
// Each call appends one line "<P>/<tag>: <message>" (P is V, D, I, W, E or F for the
// priorities 2 to 7) to the file named by VEMO_LOG_FILE, or to standard error when that
// variable is unset.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
} android_LogPriority;

// Writes `text` as one log line; returns the number of bytes written, or a negative value.
int __android_log_write(int priority, const char* tag, const char* text);

// Formats the message as printf does and writes it as one log line.
int __android_log_print(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
