# What `cmake --install` puts under the prefix, for desktop programs that use the library
# as an installed package:
#   lib/libvemoCpp.so, and beside it the desktop stand-ins liblog.so and libandroid.so that
#     it needs (it finds them there through its $ORIGIN run path)
#   include/vemoCpp/*.h                      the public headers
#   lib/cmake/vemoCpp/vemoCppConfig.cmake    find_package(vemoCpp CONFIG): the imported
#     target vemoCpp::vemoCpp, with vemoCppConfigVersion.cmake (same major version)
#   lib/pkgconfig/vemoCpp.pc                 pkg-config --cflags --libs vemoCpp
# (lib is the platform's library directory, GNUInstallDirs' CMAKE_INSTALL_LIBDIR.) Both
# descriptions are relative to where they lie, so the installed tree may be moved.
# vemoCpp.h includes <jni.h>, which a desktop caller takes from its JDK (on Android the
# NDK's sysroot has it); sm4.h and export.h need nothing else.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
# The stand-ins go into the package as well (as vemoCpp::stand_in_log and
# vemoCpp::stand_in_android, which nobody links directly): a caller's link needs them to
# resolve the library's own imports.
set_target_properties(log PROPERTIES EXPORT_NAME stand_in_log)
set_target_properties(android PROPERTIES EXPORT_NAME stand_in_android)
install(TARGETS vemoCpp log android EXPORT vemoCppTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/vemoCpp" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT vemoCppTargets NAMESPACE vemoCpp:: DESTINATION "${_cmake_dir}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/vemoCppConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/install/vemoCppConfig.cmake" INSTALL_DESTINATION "${_cmake_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/install/vemoCppConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/install/vemoCppConfig.cmake"
              "${PROJECT_BINARY_DIR}/install/vemoCppConfigVersion.cmake"
        DESTINATION "${_cmake_dir}")

# The .pc file finds the prefix from its own place (pkg-config's ${pcfiledir}).
set(_pkgconfig_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH VEMO_PC_PREFIX_FROM_PCFILEDIR "/prefix/${_pkgconfig_dir}" "/prefix")
string(REGEX REPLACE "/$" "" VEMO_PC_PREFIX_FROM_PCFILEDIR "${VEMO_PC_PREFIX_FROM_PCFILEDIR}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vemoCpp.pc.in" "${PROJECT_BINARY_DIR}/install/vemoCpp.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/install/vemoCpp.pc" DESTINATION "${_pkgconfig_dir}")
