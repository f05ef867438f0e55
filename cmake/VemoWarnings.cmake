# Strict warnings for the project's own targets only; third-party code (GoogleTest,
# the JDK's headers) is compiled as it comes.
function(vemo_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
