# Packs the SDK's AAR and, beside it, the native debug symbols, from the shares of one or
# more builds (each build's aar-part.cmake, one ABI each). Run with cmake -P:
#   PARTS         the aar-part.cmake files, separated by ; or |
#   NAME          file name without extension, for example vemoCpp-1.0.0
#   OUTPUT_DIR    where NAME.aar and NAME-native-debug-symbols.zip go
# The AAR holds AndroidManifest.xml, classes.jar, proguard.txt, an empty R.txt (no
# resources) and for each ABI jni/ABI/libvemoCpp.so, stripped with its build's strip (and
# jni/ABI/libc++_shared.so as the NDK ships it, from a build with the shared C++ runtime).
# The symbols zip holds ABI/libvemoCpp.so unstripped for each ABI, the layout Play Console
# and crash tools take for symbolising native stacks. The Java side (classes, manifest,
# rules) is the first part's. Entries are written in a fixed order with a fixed time, so
# the same inputs give the same files.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PARTS "${PARTS}")
set(_stage "${OUTPUT_DIR}/${NAME}.aar.d")
set(_symbols_stage "${OUTPUT_DIR}/${NAME}-native-debug-symbols.d")
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")

set(_abis "")
set(_jni_files "")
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
    # The Java side comes from the first build.
    file(MAKE_DIRECTORY "${_stage}")
    file(COPY_FILE "${PART_MANIFEST}" "${_stage}/AndroidManifest.xml")
    file(COPY_FILE "${PART_CLASSES_JAR}" "${_stage}/classes.jar")
    file(COPY_FILE "${PART_RULES}" "${_stage}/proguard.txt")
    file(WRITE "${_stage}/R.txt" "")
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
  list(APPEND _jni_files "jni/${PART_ABI}/libvemoCpp.so")
  list(APPEND _symbol_files "${PART_ABI}/libvemoCpp.so")
  if(PART_CXX_RUNTIME)
    if(NOT EXISTS "${PART_CXX_RUNTIME}")
      message(FATAL_ERROR "the C++ runtime the ${PART_ABI} library needs is not at ${PART_CXX_RUNTIME}")
    endif()
    file(COPY_FILE "${PART_CXX_RUNTIME}" "${_stage}/jni/${PART_ABI}/libc++_shared.so")
    list(APPEND _jni_files "jni/${PART_ABI}/libc++_shared.so")
  endif()
endforeach()
if(NOT _abis)
  message(FATAL_ERROR "no PARTS given")
endif()
list(SORT _jni_files)
list(SORT _symbol_files)

function(zip_directory directory output)
  file(REMOVE "${output}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${output}" --format=zip --mtime=1980-01-01 ${ARGN}
                  WORKING_DIRECTORY "${directory}" RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot write ${output}: ${_err}")
  endif()
endfunction()
zip_directory("${_stage}" "${OUTPUT_DIR}/${NAME}.aar"
              AndroidManifest.xml classes.jar proguard.txt R.txt ${_jni_files})
zip_directory("${_symbols_stage}" "${OUTPUT_DIR}/${NAME}-native-debug-symbols.zip" ${_symbol_files})
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")
list(JOIN _abis ", " _abis)
message(STATUS "${NAME}.aar: ${_abis}")
