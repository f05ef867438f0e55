# Every shipped piece carries the one SDK version, and CHANGELOG.md's newest entry names it.
# Run with cmake -P:
#   VERSION     project(VERSION)
#   LIBRARY     libvemoCpp.so, READELF the binutils' readelf for its CPU
#   CLASSES_JAR the host classes' jar
#   TOOL        vemo-tool, LAUNCHER the emulator that runs it (cross builds; may be empty)
#   CHANGELOG   CHANGELOG.md
cmake_minimum_required(VERSION 3.25)
set(_wrong "")

execute_process(COMMAND "${READELF}" -p .comment "${LIBRARY}" OUTPUT_VARIABLE _comment RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _comment MATCHES "libvemoCpp ([^ \n]+)")
  list(APPEND _wrong "the library carries no \"libvemoCpp <version>\" in .comment")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  list(APPEND _wrong "the library says ${CMAKE_MATCH_1}")
endif()

set(_unpacked "${CMAKE_CURRENT_BINARY_DIR}/versions-jar")
file(REMOVE_RECURSE "${_unpacked}")
file(ARCHIVE_EXTRACT INPUT "${CLASSES_JAR}" DESTINATION "${_unpacked}" PATTERNS META-INF/MANIFEST.MF)
file(STRINGS "${_unpacked}/META-INF/MANIFEST.MF" _implementation REGEX "^Implementation-Version: ")
file(REMOVE_RECURSE "${_unpacked}")
if(NOT _implementation STREQUAL "Implementation-Version: ${VERSION}")
  list(APPEND _wrong "the classes' manifest says '${_implementation}'")
endif()

separate_arguments(_launcher UNIX_COMMAND "${LAUNCHER}")
execute_process(COMMAND ${_launcher} "${TOOL}" --version OUTPUT_VARIABLE _tool OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _tool STREQUAL "vemo-tool ${VERSION}")
  list(APPEND _wrong "vemo-tool --version says '${_tool}'")
endif()

file(STRINGS "${CHANGELOG}" _entries REGEX "^## ")
list(GET _entries 0 _newest)
if(NOT _newest MATCHES "^## ${VERSION}( |$)")
  list(APPEND _wrong "CHANGELOG.md's newest entry is '${_newest}'")
endif()

if(_wrong)
  list(JOIN _wrong "\n  " _wrong)
  message(FATAL_ERROR "not everything carries version ${VERSION}:\n  ${_wrong}")
endif()
message(STATUS "library, classes, vemo-tool and CHANGELOG.md all say ${VERSION}")
