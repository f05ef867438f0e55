# Assembles the SDK's AAR and, beside it, the native debug symbols. Run with cmake -P:
#   NAME          file name without extension, for example vemoCpp-1.0.0
#   OUTPUT_DIR    where NAME.aar and NAME-native-debug-symbols.zip go
#   LIBRARY       the built libvemoCpp.so (unstripped); STRIP strips it for the AAR
#   ABI           the Android ABI directory, arm64-v8a
#   CLASSES_JAR   the SDK's Java classes; RULES the consumer keep rules (proguard.txt)
#   MANIFEST      AndroidManifest.xml, already configured
#   CXX_RUNTIME   optional: the NDK's libc++_shared.so, which the library needs beside it
# The AAR holds AndroidManifest.xml, classes.jar, proguard.txt, an empty R.txt (no
# resources) and jni/ABI/libvemoCpp.so, stripped (and jni/ABI/libc++_shared.so as the NDK
# ships it, when CXX_RUNTIME is given). The symbols zip holds ABI/libvemoCpp.so
# unstripped, the layout Play Console and crash tools take for symbolising native stacks.
# Entries are written in a fixed order with a fixed time, so the same inputs give the
# same files.
cmake_minimum_required(VERSION 3.25)
set(_stage "${OUTPUT_DIR}/${NAME}.aar.d")
set(_symbols_stage "${OUTPUT_DIR}/${NAME}-native-debug-symbols.d")
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")
file(MAKE_DIRECTORY "${_stage}/jni/${ABI}" "${_symbols_stage}/${ABI}")

file(COPY_FILE "${MANIFEST}" "${_stage}/AndroidManifest.xml")
file(COPY_FILE "${CLASSES_JAR}" "${_stage}/classes.jar")
file(COPY_FILE "${RULES}" "${_stage}/proguard.txt")
file(WRITE "${_stage}/R.txt" "")
execute_process(COMMAND "${STRIP}" --strip-all -o "${_stage}/jni/${ABI}/libvemoCpp.so" "${LIBRARY}"
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot strip ${LIBRARY}: ${_err}")
endif()
file(COPY_FILE "${LIBRARY}" "${_symbols_stage}/${ABI}/libvemoCpp.so")
set(_jni_files "jni/${ABI}/libvemoCpp.so")
if(CXX_RUNTIME)
  if(NOT EXISTS "${CXX_RUNTIME}")
    message(FATAL_ERROR "the C++ runtime the library needs is not at ${CXX_RUNTIME}")
  endif()
  file(COPY_FILE "${CXX_RUNTIME}" "${_stage}/jni/${ABI}/libc++_shared.so")
  list(APPEND _jni_files "jni/${ABI}/libc++_shared.so")
endif()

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
zip_directory("${_symbols_stage}" "${OUTPUT_DIR}/${NAME}-native-debug-symbols.zip" "${ABI}/libvemoCpp.so")
file(REMOVE_RECURSE "${_stage}" "${_symbols_stage}")
