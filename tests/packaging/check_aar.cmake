# Opens the SDK's AAR and checks what an app's build and a device rely on. Run with cmake -P:
#   AAR, SYMBOLS  the AAR and the native debug symbols beside it
#   VERSION       the SDK version its name must carry
#   RULES         the project's consumer rules file, which must be the AAR's proguard.txt
#   PARTS         the aar-part.cmake files of the builds it was packed from (| separated):
#                 the ABIs it must hold, and the binutils for each one's library
#   BUDGETS       the size budget of each ABI's stripped library, "abi=bytes" (| separated)
#   PLATFORM_LIST the functions available at platform level 21 (tests/elf)
#   WORK_DIR      scratch directory
# Each ABI's library must be for that ABI's CPU, aligned for 16 KB pages, stripped, import
# only what platform level 21 has, stay within its budget, and need no C++ runtime beside
# it that the AAR does not carry; the symbols zip must hold its unstripped twin.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PARTS "${PARTS}")
string(REPLACE "|" ";" BUDGETS "${BUDGETS}")
set(_check_elf "${CMAKE_CURRENT_LIST_DIR}/../elf/check_elf.cmake")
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
# One library per ABI, and the NDK's C++ runtime beside one exactly when it needs it (an
# Android build with c++_shared; by default the runtime is linked in).
set(_expected AndroidManifest.xml R.txt classes.jar proguard.txt)
set(_abis "")
foreach(_part IN LISTS PARTS)
  include("${_part}")
  list(APPEND _abis "${PART_ABI}")
  set(_readelf_${PART_ABI} "${PART_READELF}")
  set(_nm_${PART_ABI} "${PART_NM}")
  set(_strip_${PART_ABI} "${PART_STRIP}")
  list(APPEND _expected "jni/${PART_ABI}/libvemoCpp.so")
  execute_process(COMMAND "${PART_READELF}" -dW "${WORK_DIR}/aar/jni/${PART_ABI}/libvemoCpp.so" OUTPUT_VARIABLE _dynamic)
  if(_dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libc\\+\\+_shared\\.so\\]")
    list(APPEND _expected "jni/${PART_ABI}/libc++_shared.so")
  endif()
endforeach()
list(SORT _expected)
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

# Each ABI's library, and its unstripped twin in the symbols zip.
set(_machines "armeabi-v7a=ELF32:ARM" "arm64-v8a=ELF64:AArch64" "x86=ELF32:Intel 80386"
              "x86_64=ELF64:Advanced Micro Devices X86-64")
file(ARCHIVE_EXTRACT INPUT "${SYMBOLS}" DESTINATION "${WORK_DIR}/symbols")
foreach(_abi IN LISTS _abis)
  set(_so "${WORK_DIR}/aar/jni/${_abi}/libvemoCpp.so")
  if(NOT EXISTS "${_so}")
    continue()
  endif()
  set(_readelf "${_readelf_${_abi}}")
  set(_budget "")
  foreach(_entry IN LISTS BUDGETS)
    if(_entry MATCHES "^${_abi}=([0-9]+)$")
      set(_budget "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT _budget)
    problem("no size budget for ${_abi}")
    set(_budget 0)
  endif()
  # Alignment, imports and size by the ELF checks' own rules.
  foreach(_check alignment imports size)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DCHECK=${_check} "-DLIBRARY=${_so}" "-DREADELF=${_readelf}"
                            "-DNM=${_nm_${_abi}}" "-DSTRIP=${_strip_${_abi}}" "-DBUDGET=${_budget}"
                            "-DPLATFORM_LIST=${PLATFORM_LIST}" -P "${_check_elf}"
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      problem("${_abi}: ${_out}")
    endif()
  endforeach()
  set(_machine "")
  foreach(_entry IN LISTS _machines)
    if(_entry MATCHES "^${_abi}=(ELF[0-9]+):(.*)$")
      set(_class "${CMAKE_MATCH_1}")
      set(_machine "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  execute_process(COMMAND "${_readelf}" -hSnW "${_so}" OUTPUT_VARIABLE _elf RESULT_VARIABLE _rc)
  set(_build_id "")
  if(NOT _rc EQUAL 0)
    problem("readelf cannot read the ${_abi} library")
  else()
    if(NOT _machine OR NOT _elf MATCHES "Class: +${_class}\n" OR NOT _elf MATCHES "Machine: +${_machine}\n")
      problem("the ${_abi} library is not an ${_class} file for ${_machine}")
    endif()
    if(_elf MATCHES "\\] \\.symtab " OR _elf MATCHES "\\] \\.debug_")
      problem("the ${_abi} library is not stripped")
    endif()
    string(REGEX MATCH "Build ID: ([0-9a-f]+)" _unused "${_elf}")
    set(_build_id "${CMAKE_MATCH_1}")
  endif()
  execute_process(COMMAND "${_readelf}" -SnW "${WORK_DIR}/symbols/${_abi}/libvemoCpp.so"
                  OUTPUT_VARIABLE _symbols_elf RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    problem("the symbols zip holds no ${_abi}/libvemoCpp.so")
  else()
    if(NOT _symbols_elf MATCHES "\\] \\.symtab ")
      problem("the ${_abi} library in the symbols zip has no symbol table")
    endif()
    string(REGEX MATCH "Build ID: ([0-9a-f]+)" _unused "${_symbols_elf}")
    if(NOT _build_id OR NOT CMAKE_MATCH_1 STREQUAL _build_id)
      problem("the ${_abi} symbols are not of the AAR's library (build ID ${CMAKE_MATCH_1} against ${_build_id})")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "${AAR}:\n  ${_problems}")
endif()
list(JOIN _abis ", " _abis)
message(STATUS "${_name}: layout, manifest, classes, rules and the libraries for ${_abis} as an app needs them")
