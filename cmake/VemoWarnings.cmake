# Strict warnings for the project's own targets only; third-party code (GoogleTest,
# the JDK's headers) is compiled as it comes. Warnings are errors only where VEMO_WERROR
# is on: in the project's own desktop presets, never by default, so that an integrator's
# build with a newer compiler (a new NDK) is not broken by a warning it newly reports.
option(VEMO_WERROR "Treat warnings of the project's own targets as errors" OFF)

function(vemo_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VEMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
