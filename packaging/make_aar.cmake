# Packs the SDK's AAR and, beside it, the native debug symbols, from the shares of one or
# more builds (each build's aar-part.cmake, one ABI each). Run with cmake -P:
#   PARTS         the aar-part.cmake files, separated by ; or |
#   NAME          file name without extension, for example vemoCpp-1.0.0
#   OUTPUT_DIR    where NAME.aar and NAME-native-debug-symbols.zip go
# The AAR holds AndroidManifest.xml, classes.jar, proguard.txt, an empty R.txt (no
# resources), for each ABI jni/ABI/libvemoCpp.so, stripped with its build's strip (and
# jni/ABI/libc++_shared.so as the NDK ships it, from a build with the shared C++ runtime),
# and prefab/, the Prefab package through which the app's own native code links the
# library (below). The symbols zip holds ABI/libvemoCpp.so unstripped for each ABI, the
# layout Play Console and crash tools take for symbolising native stacks. The Java side
# (classes, manifest, rules, headers) is the first part's. Both archives are written by
# packaging/archive.cmake: the same inputs give the same bytes.
#
# prefab/ as Prefab's package format has it (google.github.io/prefab, "Package Structure";
# the Android Gradle plugin reads it from an AAR's prefab/ directory):
#   prefab.json                     schema 2, package vemoCpp, the SDK's version
#   modules/vemoCpp/module.json     the one module, library libvemoCpp, nothing more to link
#   modules/vemoCpp/include/        the public headers (vemoCpp/vemoCpp.h, sm4.h, export.h)
#   modules/vemoCpp/libs/android.ABI/abi.json       abi, api (minSdk), ndk, stl, static
#   modules/vemoCpp/libs/android.ABI/libvemoCpp.so  the same stripped file as jni/ABI/
# so that find_package(vemoCpp REQUIRED CONFIG) and vemoCpp::vemoCpp work in the app's
# CMake (README: Native callers).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
string(REPLACE "|" ";" PARTS "${PARTS}")
set(_stage "${OUTPUT_DIR}/${NAME}.aar.d")
set(_symbols_stage "${OUTPUT_DIR}/${NAME}-native-debug-symbols.d")
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")

# The one Prefab module: the library, under its own name.
set(_module "vemoCpp")
set(_prefab_module "prefab/modules/${_module}")

# Writes abi.json for one ABI's library: the fields of Prefab's Android schema, no others
# (Prefab reads the file strictly and refuses a key it does not know).
function(write_abi_json directory)
  file(WRITE "${directory}/abi.json"
"{
  \"abi\": \"${PART_ABI}\",
  \"api\": ${PART_MIN_SDK},
  \"ndk\": ${PART_NDK_MAJOR},
  \"stl\": \"${PART_STL}\",
  \"static\": false
}
")
endfunction()

set(_abis "")
set(_entries "")
set(_symbol_files "")
foreach(_part IN LISTS PARTS)
  if(NOT EXISTS "${_part}")
    message(FATAL_ERROR "no build's share of the AAR at ${_part} (configure and build that build first)")
  endif()
  include("${_part}")
  if(PART_ABI IN_LIST _abis)
    message(FATAL_ERROR "two builds for the ABI ${PART_ABI}")
  endif()
  if(NOT _abis)
    # The Java side, the headers and the package's name and version come from the first
    # build. classes.jar is written anew, with the build's class files and manifest, so
    # that it carries the release time rather than the time the classes were compiled.
    set(_jar "${PART_JAR}")
    file(MAKE_DIRECTORY "${_stage}")
    file(COPY_FILE "${PART_MANIFEST}" "${_stage}/AndroidManifest.xml")
    file(COPY_FILE "${PART_RULES}" "${_stage}/proguard.txt")
    file(WRITE "${_stage}/R.txt" "")
    set(_classes "${OUTPUT_DIR}/${NAME}.classes.d")
    file(REMOVE_RECURSE "${_classes}")
    file(ARCHIVE_EXTRACT INPUT "${PART_CLASSES_JAR}" DESTINATION "${_classes}")
    vemo_list_files("${_classes}" _class_files)
    list(REMOVE_ITEM _class_files META-INF/MANIFEST.MF)
    vemo_write_archive(OUTPUT "${_stage}/classes.jar" DIRECTORY "${_classes}" FILES ${_class_files}
                       MANIFEST "${_classes}/META-INF/MANIFEST.MF" JAR "${_jar}")
    file(REMOVE_RECURSE "${_classes}")
    file(COPY "${PART_HEADERS_DIR}/" DESTINATION "${_stage}/${_prefab_module}/include")
    file(WRITE "${_stage}/prefab/prefab.json"
"{
  \"schema_version\": 2,
  \"name\": \"${_module}\",
  \"version\": \"${PART_VERSION}\",
  \"dependencies\": []
}
")
    file(WRITE "${_stage}/${_prefab_module}/module.json"
"{
  \"export_libraries\": [],
  \"library_name\": \"lib${_module}\"
}
")
  endif()
  list(APPEND _abis "${PART_ABI}")
  if(NOT EXISTS "${PART_LIBRARY}")
    message(FATAL_ERROR "the ${PART_ABI} build has no library at ${PART_LIBRARY} (build it first)")
  endif()
  file(MAKE_DIRECTORY "${_stage}/jni/${PART_ABI}" "${_symbols_stage}/${PART_ABI}")
  execute_process(COMMAND "${PART_STRIP}" --strip-all -o "${_stage}/jni/${PART_ABI}/libvemoCpp.so" "${PART_LIBRARY}"
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot strip ${PART_LIBRARY}: ${_err}")
  endif()
  file(COPY_FILE "${PART_LIBRARY}" "${_symbols_stage}/${PART_ABI}/libvemoCpp.so")
  set(_prefab_libs "${_prefab_module}/libs/android.${PART_ABI}")
  file(MAKE_DIRECTORY "${_stage}/${_prefab_libs}")
  file(COPY_FILE "${_stage}/jni/${PART_ABI}/libvemoCpp.so" "${_stage}/${_prefab_libs}/libvemoCpp.so")
  write_abi_json("${_stage}/${_prefab_libs}")
  list(APPEND _symbol_files "${PART_ABI}/libvemoCpp.so")
  if(PART_CXX_RUNTIME)
    if(NOT EXISTS "${PART_CXX_RUNTIME}")
      message(FATAL_ERROR "the C++ runtime the ${PART_ABI} library needs is not at ${PART_CXX_RUNTIME}")
    endif()
    file(COPY_FILE "${PART_CXX_RUNTIME}" "${_stage}/jni/${PART_ABI}/libc++_shared.so")
  endif()
endforeach()
if(NOT _abis)
  message(FATAL_ERROR "no PARTS given")
endif()

# The manifest first, as Android's own AARs have it, then every other entry in order.
vemo_list_files("${_stage}" _entries)
list(REMOVE_ITEM _entries AndroidManifest.xml)
vemo_write_archive(OUTPUT "${OUTPUT_DIR}/${NAME}.aar" DIRECTORY "${_stage}"
                   FILES AndroidManifest.xml ${_entries} JAR "${_jar}")
list(SORT _symbol_files)
vemo_write_archive(OUTPUT "${OUTPUT_DIR}/${NAME}-native-debug-symbols.zip" DIRECTORY "${_symbols_stage}"
                   FILES ${_symbol_files} JAR "${_jar}")
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")
list(JOIN _abis ", " _abis)
message(STATUS "${NAME}.aar: ${_abis}")
