// Puts packaged core modules in front of the app's class path.
//
// A module's class loader is a dalvik.system.BaseDexClassLoader; so is the app class
// loader (Context.getClassLoader()). Their path lists (field "pathList") hold arrays of
// elements (field "dexElements") that the class loader searches first to last. The
// splice replaces the app path list's array by the module loader's elements followed by
// the app's, so the module's classes win over the app's own of the same name.
//
// Every function here checks each JNI call that can fail and returns at once when one
// does, leaving any Java exception pending for the caller; none calls JNI with an
// exception pending. They run inside their own local reference frame, so they may be
// called from long-lived native threads too. They may throw std::bad_alloc.
#pragma once

#include <jni.h>

namespace vemo::loader {

// The `loadDex` export: extracts the asset to the module file (the ".dex" directory path
// followed by `moduleFileName`) unless the file holds its payload already, makes a
// DexClassLoader for that file and splices it. The payload goes from the asset to the
// file a piece at a time (ModuleAssetSource), never whole in memory. The file system is
// given the path in standard UTF-8, the class loader the same path as a Java string. A
// missing module (see ModuleAssetSource) changes nothing, and so does a path that
// standard UTF-8 cannot express. When the file cannot be written, the file already at the
// path (if any) is loaded instead.
void loadModuleFile(JNIEnv* env, jobject context, const char* assetName, const char* moduleFileName);

// The `init3` body: hands the payload of `assetName`, in memory, to the host's
// com.qlmx.jni.ShellClassLoader and splices that loader. Writes no file.
void loadModuleInMemory(JNIEnv* env, jobject context, const char* assetName);

// Logs "Android sdk_verison = N" (debug, tag VEMOCPP), N being the system property
// ro.build.version.sdk read as a decimal number, 0 when it is missing or not a number.
void logPlatformLevel();

// The platform level as logPlatformLevel reads it.
int platformLevel();

}  // namespace vemo::loader
