# The natives are named in three places that the compiler does not tie together: the
# export map (src/libvemoCpp.map.txt, what the VM can bind), the Java class (as the header
# that javac -h generates from NativeUtils.java declares them) and the JUnit sweep's table
# of expected results (NativeSurfaceSweepTest.java). A native in one and not in all three
# fails here, naming where it is missing.
# Run with cmake -P, SOURCE_DIR set to the project's root and JNI_HEADER to the generated
# header.
cmake_minimum_required(VERSION 3.25)

set(_prefix "Java_com_qlmx_jni_NativeUtils_")

# The method names of the Java_* symbols in `text`, sorted, into `out`.
function(native_names text pattern out)
  string(REGEX MATCHALL "${pattern}" _matches "${text}")
  set(_names "")
  foreach(_match IN LISTS _matches)
    string(REGEX REPLACE "${pattern}" "\\1" _name "${_match}")
    list(APPEND _names "${_name}")
  endforeach()
  list(REMOVE_DUPLICATES _names)
  list(SORT _names)
  set(${out} "${_names}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/src/libvemoCpp.map.txt" _map)
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _map "${_map}")
native_names("${_map}" "${_prefix}([A-Za-z0-9_]+)" _in_map)

file(READ "${JNI_HEADER}" _header)
native_names("${_header}" "JNICALL ${_prefix}([A-Za-z0-9_]+)" _in_header)

# The sweep's table: Map.entry("name", ...) rows of EXPECTED.
file(READ "${SOURCE_DIR}/tests/jvm/src/com/qlmx/jni/NativeSurfaceSweepTest.java" _sweep)
if(NOT _sweep MATCHES "Map<String, Outcome\\[\\]> EXPECTED = Map\\.ofEntries\\(([^;]*)\\);")
  message(FATAL_ERROR "NativeSurfaceSweepTest.java has no table EXPECTED = Map.ofEntries(...) to read")
endif()
native_names("${CMAKE_MATCH_1}" "Map\\.entry\\(\"([A-Za-z0-9_]+)\"" _in_sweep)

set(_all ${_in_map} ${_in_header} ${_in_sweep})
list(REMOVE_DUPLICATES _all)
list(SORT _all)
set(_problems "")
foreach(_name IN LISTS _all)
  set(_missing "")
  foreach(_place "map|src/libvemoCpp.map.txt" "header|NativeUtils.java (its generated header)"
                 "sweep|NativeSurfaceSweepTest.java's EXPECTED")
    string(REGEX REPLACE "\\|.*" "" _key "${_place}")
    string(REGEX REPLACE "^[^|]*\\|" "" _where "${_place}")
    if(NOT _name IN_LIST _in_${_key})
      list(APPEND _missing "${_where}")
    endif()
  endforeach()
  if(_missing)
    list(JOIN _missing ", " _missing)
    list(APPEND _problems "${_name}: missing from ${_missing}")
  endif()
endforeach()

if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "the natives' three lists disagree:\n  ${_problems}")
endif()
list(LENGTH _all _count)
message(STATUS "the export map, NativeUtils.java and the sweep name the same ${_count} natives")
