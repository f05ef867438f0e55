# Opens the SDK's AAR and checks what an app's build and a device rely on. Run with cmake -P:
#   AAR, SYMBOLS  the AAR and the native debug symbols beside it
#   VERSION       the SDK version its name must carry
#   RULES         the project's consumer rules file, which must be the AAR's proguard.txt
#   READELF       readelf for AArch64 files
#   WORK_DIR      scratch directory
cmake_minimum_required(VERSION 3.25)
set(_problems "")
macro(problem text)
  list(APPEND _problems "${text}")
endmacro()

get_filename_component(_name "${AAR}" NAME)
if(NOT _name MATCHES "^vemoCpp-${VERSION}(-[a-z]+)?\\.aar$")
  problem("the AAR's name ${_name} does not carry version ${VERSION}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(ARCHIVE_EXTRACT INPUT "${AAR}" DESTINATION "${WORK_DIR}/aar")
file(GLOB_RECURSE _entries RELATIVE "${WORK_DIR}/aar" "${WORK_DIR}/aar/*")
list(SORT _entries)
# The NDK's C++ runtime stands beside the library exactly when the library needs it (an
# Android build with c++_shared; the desktop AArch64 build links its runtime in).
set(_so "${WORK_DIR}/aar/jni/arm64-v8a/libvemoCpp.so")
execute_process(COMMAND "${READELF}" -dW "${_so}" OUTPUT_VARIABLE _dynamic)
set(_expected AndroidManifest.xml R.txt classes.jar jni/arm64-v8a/libvemoCpp.so proguard.txt)
if(_dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libc\\+\\+_shared\\.so\\]")
  set(_expected AndroidManifest.xml R.txt classes.jar jni/arm64-v8a/libc++_shared.so jni/arm64-v8a/libvemoCpp.so
                proguard.txt)
endif()
if(NOT _entries STREQUAL _expected)
  problem("entries are '${_entries}', expected '${_expected}'")
endif()

# The manifest: a library for platform level 21 and later.
file(READ "${WORK_DIR}/aar/AndroidManifest.xml" _manifest)
if(NOT _manifest MATCHES "<uses-sdk[^>]*android:minSdkVersion=\"21\"")
  problem("the manifest does not declare minSdkVersion 21")
endif()

# The consumer rules are the project's own file, byte for byte.
file(SHA256 "${WORK_DIR}/aar/proguard.txt" _aar_rules)
file(SHA256 "${RULES}" _project_rules)
if(NOT _aar_rules STREQUAL _project_rules)
  problem("proguard.txt is not the project's rules file ${RULES}")
endif()

# classes.jar: the four classes an app needs (and their nested classes), Java 8 class
# files, none of the desktop stand-ins.
file(ARCHIVE_EXTRACT INPUT "${WORK_DIR}/aar/classes.jar" DESTINATION "${WORK_DIR}/classes")
file(GLOB_RECURSE _classes RELATIVE "${WORK_DIR}/classes" "${WORK_DIR}/classes/*.class")
set(_tops "")
foreach(_class IN LISTS _classes)
  string(REGEX REPLACE "\\$.*" "" _top "${_class}")
  string(REGEX REPLACE "\\.class$" "" _top "${_top}")
  list(APPEND _tops "${_top}")
  file(READ "${WORK_DIR}/classes/${_class}" _version OFFSET 6 LIMIT 2 HEX)
  if(NOT _version STREQUAL "0034")
    problem("${_class} is not a Java 8 class file (version 0x${_version})")
  endif()
endforeach()
list(REMOVE_DUPLICATES _tops)
list(SORT _tops)
set(_expected_classes com/qlmx/encryption/md5/MD5Util com/qlmx/encryption/sm4/SM4Util
                      com/qlmx/jni/NativeUtils com/qlmx/jni/ShellClassLoader)
if(NOT _tops STREQUAL _expected_classes)
  problem("classes.jar holds '${_tops}', expected '${_expected_classes}'")
endif()

# The library: AArch64, every LOAD segment aligned to 16 KB (the ELF checks' own rule),
# stripped.
execute_process(COMMAND "${CMAKE_COMMAND}" -DCHECK=alignment "-DLIBRARY=${_so}" "-DREADELF=${READELF}"
                        -P "${CMAKE_CURRENT_LIST_DIR}/../elf/check_elf.cmake"
                OUTPUT_VARIABLE _alignment ERROR_VARIABLE _alignment RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  problem("the AAR's library: ${_alignment}")
endif()
execute_process(COMMAND "${READELF}" -hSnW "${_so}" OUTPUT_VARIABLE _elf RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  problem("readelf cannot read the AAR's library")
else()
  if(NOT _elf MATCHES "Machine: +AArch64")
    problem("the AAR's library is not an AArch64 file")
  endif()
  if(_elf MATCHES "\\] \\.symtab " OR _elf MATCHES "\\] \\.debug_")
    problem("the AAR's library is not stripped")
  endif()
  string(REGEX MATCH "Build ID: ([0-9a-f]+)" _unused "${_elf}")
  set(_build_id "${CMAKE_MATCH_1}")
endif()

# The symbols beside it: the same build (build ID), unstripped.
file(ARCHIVE_EXTRACT INPUT "${SYMBOLS}" DESTINATION "${WORK_DIR}/symbols")
execute_process(COMMAND "${READELF}" -SnW "${WORK_DIR}/symbols/arm64-v8a/libvemoCpp.so"
                OUTPUT_VARIABLE _symbols_elf RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  problem("the symbols zip holds no arm64-v8a/libvemoCpp.so")
else()
  if(NOT _symbols_elf MATCHES "\\] \\.symtab ")
    problem("the library in the symbols zip has no symbol table")
  endif()
  string(REGEX MATCH "Build ID: ([0-9a-f]+)" _unused "${_symbols_elf}")
  if(NOT _build_id OR NOT CMAKE_MATCH_1 STREQUAL _build_id)
    problem("the symbols are not of the AAR's library (build ID ${CMAKE_MATCH_1} against ${_build_id})")
  endif()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "${AAR}:\n  ${_problems}")
endif()
message(STATUS "${_name}: layout, manifest, classes, rules and library as an app needs them")
