# The AAR's Prefab package as an app's native build uses it, for one ABI: the library that
# Prefab selects for the app (ABI, minSdk 21, the NDK's shared C++ runtime), described as
# the CMake package that Prefab generates for the app's build, then package_consumer/
# configured with that ABI's toolchain, built, and run (under qemu-user where the toolchain
# says so). Run with cmake -P:
#   AAR              the AAR
#   PART             the aar-part.cmake of the ABI's build (ABI, toolchain file and the
#                    environment it needs)
#   PLATFORM_DIR     where that build put the desktop stand-ins of liblog and libandroid,
#                    which the library needs (an app's NDK sysroot and device have the real ones)
#   CONSUMER         package_consumer/
#   JNI_INCLUDE_DIRS jni.h (| separated), as the NDK's sysroot gives it to an app
#   WORK_DIR         scratch directory
#
# What Prefab's CMake plugin writes for a module (google/prefab, cmake-plugin/src/main/
# kotlin/com/google/prefab/cmake/CMakePlugin.kt, generatePackage and emitModule), as AGP
# runs it for an app: lib/<triple>/cmake/<package>/<package>Config.cmake with, for each
# module, an IMPORTED target <package>::<module> (SHARED for a .so) whose IMPORTED_LOCATION
# is the selected library, INTERFACE_INCLUDE_DIRECTORIES the module's include/ and
# INTERFACE_LINK_LIBRARIES its export_libraries; beside it <package>ConfigVersion.cmake,
# compatible with any version not above the package's. AGP points find_package there
# through CMAKE_FIND_ROOT_PATH and the NDK's CMAKE_LIBRARY_ARCHITECTURE (the Android
# triple); the desktop toolchains' architecture is the Linux one, so vemoCpp_DIR names the
# folder here.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/prefab.cmake")
include("${PART}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(ARCHIVE_EXTRACT INPUT "${AAR}" DESTINATION "${WORK_DIR}/aar" PATTERNS "prefab/*")
set(_module "${WORK_DIR}/aar/prefab/modules/vemoCpp")

# Prefab's selection: every library of the module that Prefab lets the app use.
set(_app_stl c++_shared)
file(READ "${WORK_DIR}/aar/prefab/prefab.json" _package)
string(JSON _version GET "${_package}" version)
file(GLOB _directories LIST_DIRECTORIES true "${_module}/libs/android.*")
set(_selected "")
foreach(_directory IN LISTS _directories)
  file(READ "${_directory}/abi.json" _abi_json)
  prefab_usable("${_abi_json}" "${PART_ABI}" "${PART_MIN_SDK}" "${_app_stl}" _refusal)
  if(NOT _refusal)
    list(APPEND _selected "${_directory}")
  endif()
endforeach()
list(LENGTH _selected _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "Prefab finds ${_count} libraries for ${PART_ABI} at minSdk ${PART_MIN_SDK} with ${_app_stl}: '${_selected}'")
endif()
set(_library "${_selected}/libvemoCpp.so")

prefab_triple("${PART_ABI}" _triple)
set(_package_dir "${WORK_DIR}/prefab-cmake/lib/${_triple}/cmake/vemoCpp")
file(WRITE "${_package_dir}/vemoCppConfig.cmake"
"if(NOT TARGET vemoCpp::vemoCpp)
add_library(vemoCpp::vemoCpp SHARED IMPORTED)
set_target_properties(vemoCpp::vemoCpp PROPERTIES
    IMPORTED_LOCATION \"${_library}\"
    INTERFACE_INCLUDE_DIRECTORIES \"${_module}/include\"
    INTERFACE_LINK_LIBRARIES \"\"
)
endif()
")
file(WRITE "${_package_dir}/vemoCppConfigVersion.cmake"
"set(PACKAGE_VERSION ${_version})
if(\"\${PACKAGE_VERSION}\" VERSION_LESS \"\${PACKAGE_FIND_VERSION}\")
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(\"\${PACKAGE_VERSION}\" VERSION_EQUAL \"\${PACKAGE_FIND_VERSION}\")
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
")

# The platform's libraries for the linker and the loader: the stand-ins, alone in a folder
# of their own, so that nothing else of the build can stand in for the package's library.
file(MAKE_DIRECTORY "${WORK_DIR}/platform")
foreach(_name liblog.so libandroid.so)
  file(COPY_FILE "${PLATFORM_DIR}/${_name}" "${WORK_DIR}/platform/${_name}")
endforeach()

set(_toolchain "")
if(PART_TOOLCHAIN_FILE)
  set(_toolchain "-DCMAKE_TOOLCHAIN_FILE=${PART_TOOLCHAIN_FILE}")
endif()
foreach(_setting IN LISTS PART_TOOLCHAIN_ENVIRONMENT)
  if(_setting MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=(.*)$")
    set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
  endif()
endforeach()
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} for ${PART_ABI} failed:\n${_out}")
  endif()
endfunction()
run("configuring the consumer" "${CMAKE_COMMAND}" -G Ninja -S "${CONSUMER}" -B "${WORK_DIR}/build" ${_toolchain}
    -DCMAKE_BUILD_TYPE=Release "-DvemoCpp_DIR=${_package_dir}" "-DEXPECTED_LIBRARY=${_library}"
    "-DJNI_INCLUDE_DIRS=${JNI_INCLUDE_DIRS}" "-DPLATFORM_LIBRARY_DIR=${WORK_DIR}/platform")
run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("running the consumer" "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}/build" --output-on-failure)
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "${PART_ABI}: the headers compile alone, and a program linked through vemoCpp::vemoCpp calls the library")
