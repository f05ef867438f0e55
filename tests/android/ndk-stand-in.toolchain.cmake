# Stands in for the Android NDK's toolchain file in configure-only tests, which the NDK
# is not needed for: it marks the build as Android (as the NDK's file does, through
# ANDROID) and keeps the build machine's compiler. Nothing is built with it.
set(ANDROID TRUE)
# The NDK's default ABI when ANDROID_ABI is not given.
if(NOT ANDROID_ABI)
  set(ANDROID_ABI armeabi-v7a)
endif()
set(ANDROID_PLATFORM 21)
# The NDK's major version, which its toolchain file reads from source.properties.
if(NOT ANDROID_NDK_MAJOR)
  set(ANDROID_NDK_MAJOR 28)
endif()
# The NDK's default runtime when ANDROID_STL is not given.
if(NOT ANDROID_STL)
  set(ANDROID_STL c++_static)
endif()
