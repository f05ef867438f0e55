# Prefab's package format and Android library selection, as the tests need them: the
# checks of an AAR's prefab/ directory (check_aar.cmake) and the consumer that links the
# package's module as Prefab's generated CMake package does (prefab_consumer.cmake).
# Written from Prefab's documentation (google.github.io/prefab: "Package Structure",
# "Metadata", "Platform Support") and its sources (google/prefab: api/.../Package.kt,
# Module.kt, PackageMetadataV1.kt, ModuleMetadataV1.kt, AndroidAbiMetadataV2.kt, Android.kt;
# cmake-plugin/.../CMakePlugin.kt). Prefab parses each JSON file strictly, so a key it does
# not know fails the whole package; these checks do the same.

# Prefab's Android ABIs and the target triples it generates its CMake packages for.
set(PREFAB_ABI_TRIPLES "armeabi-v7a=arm-linux-androideabi" "arm64-v8a=aarch64-linux-android"
                       "riscv64=riscv64-linux-android" "x86=i686-linux-android" "x86_64=x86_64-linux-android")
# Prefab's STLs: name=family:shared.
set(PREFAB_STLS "c++_shared=libc++:1" "c++_static=libc++:0" "gnustl_shared=libstdc++:1"
                "gnustl_static=libstdc++:0" "none=none:0" "stlport_shared=stlport:1"
                "stlport_static=stlport:0" "system=none:1")

# prefab_triple(<abi> <variable>): the ABI's triple, empty for an ABI Prefab does not know.
function(prefab_triple abi variable)
  set(_triple "")
  foreach(_entry IN LISTS PREFAB_ABI_TRIPLES)
    if(_entry MATCHES "^${abi}=(.*)$")
      set(_triple "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${variable} "${_triple}" PARENT_SCOPE)
endfunction()

# prefab_stl(<stl> <family variable> <shared variable>): empty family for an unknown STL.
function(prefab_stl stl family shared)
  set(_family "")
  set(_shared 0)
  foreach(_entry IN LISTS PREFAB_STLS)
    if(_entry MATCHES "^([^=]+)=([^:]+):([01])$" AND CMAKE_MATCH_1 STREQUAL stl)
      set(_family "${CMAKE_MATCH_2}")
      set(_shared "${CMAKE_MATCH_3}")
    endif()
  endforeach()
  set(${family} "${_family}" PARENT_SCOPE)
  set(${shared} "${_shared}" PARENT_SCOPE)
endfunction()

# prefab_read_object(<file> <allowed keys> <required keys> <json variable> <problem variable>)
# Reads a JSON object and checks its keys; the problem is empty when it is well-formed.
function(prefab_read_object file allowed required json_variable problem_variable)
  set(${problem_variable} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}")
    set(${problem_variable} "${file} is missing" PARENT_SCOPE)
    return()
  endif()
  file(READ "${file}" _json)
  string(JSON _type ERROR_VARIABLE _error TYPE "${_json}")
  if(_error OR NOT _type STREQUAL "OBJECT")
    set(${problem_variable} "${file} is not a JSON object ${_error}" PARENT_SCOPE)
    return()
  endif()
  string(JSON _count LENGTH "${_json}")
  set(_keys "")
  if(_count GREATER 0)
    math(EXPR _last "${_count} - 1")
    foreach(_index RANGE ${_last})
      string(JSON _key MEMBER "${_json}" ${_index})
      if(NOT _key IN_LIST allowed)
        set(${problem_variable} "${file} has the key '${_key}', which Prefab does not read (and refuses)" PARENT_SCOPE)
        return()
      endif()
      list(APPEND _keys "${_key}")
    endforeach()
  endif()
  foreach(_key IN LISTS required)
    if(NOT _key IN_LIST _keys)
      set(${problem_variable} "${file} lacks '${_key}'" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${json_variable} "${_json}" PARENT_SCOPE)
endfunction()

# prefab_member(<json> <key> <type> <variable> <problem variable>): the member's value if it
# has that JSON type (STRING, NUMBER, BOOLEAN, ARRAY, OBJECT); an absent member gives
# "<absent>". A NUMBER must be an integer, as Prefab's Int fields are.
function(prefab_member json key type variable problem_variable)
  set(${problem_variable} "" PARENT_SCOPE)
  string(JSON _found ERROR_VARIABLE _error TYPE "${json}" "${key}")
  if(_error)
    set(${variable} "<absent>" PARENT_SCOPE)
    return()
  endif()
  string(JSON _value GET "${json}" "${key}")
  if(NOT _found STREQUAL type OR (type STREQUAL "NUMBER" AND NOT _value MATCHES "^-?[0-9]+$"))
    set(${problem_variable} "'${key}' is ${_found} '${_value}', not ${type}" PARENT_SCOPE)
  endif()
  set(${variable} "${_value}" PARENT_SCOPE)
endfunction()

# prefab_string_array(<json> <key> <problem variable>): an absent member or an array of strings.
function(prefab_string_array json key problem_variable)
  set(${problem_variable} "" PARENT_SCOPE)
  prefab_member("${json}" "${key}" ARRAY _array _problem)
  if(_problem OR _array STREQUAL "<absent>")
    set(${problem_variable} "${_problem}" PARENT_SCOPE)
    return()
  endif()
  string(JSON _length LENGTH "${json}" "${key}")
  if(_length GREATER 0)
    math(EXPR _last "${_length} - 1")
    foreach(_index RANGE ${_last})
      string(JSON _type TYPE "${json}" "${key}" ${_index})
      if(NOT _type STREQUAL "STRING")
        set(${problem_variable} "'${key}' holds a ${_type}, not only strings" PARENT_SCOPE)
      endif()
    endforeach()
  endif()
endfunction()

# prefab_usable(<abi.json text> <app abi> <app minSdk> <app stl> <variable>): Prefab's
# verdict on a shared library for an app (Android.kt, checkIfUsable and stlsAreCompatible):
# empty when usable, else Prefab's reason.
function(prefab_usable abi_json app_abi app_api app_stl variable)
  string(JSON _abi GET "${abi_json}" abi)
  string(JSON _api GET "${abi_json}" api)
  string(JSON _stl GET "${abi_json}" stl)
  # Prefab raises an LP64 ABI's api to 21, the first level those ABIs have.
  if(_abi MATCHES "^(arm64-v8a|x86_64)$" AND _api LESS 21)
    set(_api 21)
  endif()
  prefab_stl("${_stl}" _family _shared)
  prefab_stl("${app_stl}" _app_family _app_shared)
  if(NOT _abi STREQUAL app_abi)
    set(_reason "User is targeting ${app_abi} but library is for ${_abi}")
  elseif(app_api LESS _api)
    set(_reason "User has minSdkVersion ${app_api} but library was built for ${_api}")
  elseif(_family STREQUAL "none")
    set(_reason "")
  elseif(NOT _family STREQUAL _app_family)
    set(_reason "User requested ${_app_family} but library requires ${_family}")
  elseif(NOT _shared)
    set(_reason "Library is a shared library with a statically linked STL and cannot be used with any library using the STL")
  elseif(NOT _app_shared)
    set(_reason "User is using a static STL but library requires a shared STL")
  else()
    set(_reason "")
  endif()
  set(${variable} "${_reason}" PARENT_SCOPE)
endfunction()
