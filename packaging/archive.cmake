# Archives that come out byte for byte the same from the same files: every zip the SDK
# ships (the AAR, its classes.jar, the symbols zip, the sources and javadoc jars) is written
# here, by the JDK's jar tool, with the entries in the order given and every entry's time
# set to one release time (jar --date). jar stores no owner, group or permission bits, so
# neither the user nor the umask of the build shows. Included by the packing scripts.
#
# The release time is SOURCE_DATE_EPOCH (the reproducible-builds convention; `./dev aar`
# sets it to the commit's time), or 1980-01-01T00:00:02Z, the earliest time a zip entry
# holds, where it is not set.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} 315532802)
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR "$ENV{SOURCE_DATE_EPOCH}" LESS 315532802)
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}': seconds since 1970, no earlier than 1980-01-01T00:00:02Z")
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH itself.
string(TIMESTAMP VEMO_RELEASE_TIME "%Y-%m-%dT%H:%M:%SZ" UTC)

# vemo_list_files(<directory> <variable>): every file under the directory, relative to it,
# sorted.
function(vemo_list_files directory variable)
  file(GLOB_RECURSE _files RELATIVE "${directory}" LIST_DIRECTORIES false "${directory}/*")
  list(SORT _files)
  set(${variable} "${_files}" PARENT_SCOPE)
endfunction()

# vemo_write_archive(OUTPUT <file> DIRECTORY <dir> FILES <files relative to dir>...
#                    [MANIFEST <file>] JAR <jar tool>)
# A zip of the files, in that order; with MANIFEST a jar whose META-INF/MANIFEST.MF is that
# file (jar puts it first).
function(vemo_write_archive)
  cmake_parse_arguments(PARSE_ARGV 0 _arg "" "OUTPUT;DIRECTORY;MANIFEST;JAR" "FILES")
  if(NOT _arg_FILES)
    message(FATAL_ERROR "no files for ${_arg_OUTPUT}")
  endif()
  set(_command "${_arg_JAR}" --create "--date=${VEMO_RELEASE_TIME}" "--file=${_arg_OUTPUT}")
  if(_arg_MANIFEST)
    list(APPEND _command "--manifest=${_arg_MANIFEST}")
  else()
    list(APPEND _command --no-manifest)
  endif()
  foreach(_file IN LISTS _arg_FILES)
    list(APPEND _command -C "${_arg_DIRECTORY}" "${_file}")
  endforeach()
  file(REMOVE "${_arg_OUTPUT}")
  execute_process(COMMAND ${_command} RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot write ${_arg_OUTPUT}: ${_err}")
  endif()
endfunction()
