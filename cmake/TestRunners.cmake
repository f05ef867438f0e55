# Test runners: one small script per suite that ctest runs, written into
# build/<preset>/test-runners/ with everything the suite needs (its command, the emulator of
# a cross build, the JVM's options and properties, the environment), so that one case runs by
# hand with the same settings as under ctest: `./dev junit` and `./dev gtest` call them, and
# build/<preset>/test-runners/<name> [arguments] runs one directly. Arguments are passed on
# to the command.
#
#   vemo_test_runner(<name> COMMAND <command>... [ENVIRONMENT <VAR=value>...]
#                    [FAIL_ON <regex>] [MAKE_DIRECTORY <dir>])
#
# MAKE_DIRECTORY: a directory the command needs, made first when missing.
# FAIL_ON: output that fails the run even when the command succeeds (-Xcheck:jni warnings);
# the runner then exits with 1. The command's exit status is the runner's otherwise (77, a
# whole run skipped, included). Generator expressions may be used. The script's path is
# VEMO_TEST_RUNNER_<name> (and ${CMAKE_BINARY_DIR}/test-runners/<name>).
set(VEMO_TEST_RUNNER_DIR "${CMAKE_BINARY_DIR}/test-runners")

function(_vemo_shell_quote out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

function(vemo_test_runner name)
  cmake_parse_arguments(PARSE_ARGV 1 _runner "" "FAIL_ON;MAKE_DIRECTORY" "COMMAND;ENVIRONMENT")
  set(_script "#!/usr/bin/env bash\n# Written by the build (cmake/TestRunners.cmake): ${name} as ctest runs it.\n")
  foreach(_setting IN LISTS _runner_ENVIRONMENT)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" _variable "${_setting}")
    string(LENGTH "${_variable}=" _skip)
    string(SUBSTRING "${_setting}" ${_skip} -1 _value)
    _vemo_shell_quote(_value "${_value}")
    string(APPEND _script "export ${_variable}=${_value}\n")
  endforeach()
  if(_runner_MAKE_DIRECTORY)
    _vemo_shell_quote(_directory "${_runner_MAKE_DIRECTORY}")
    string(APPEND _script "mkdir -p ${_directory}\n")
  endif()
  set(_command "")
  foreach(_word IN LISTS _runner_COMMAND)
    _vemo_shell_quote(_word "${_word}")
    string(APPEND _command "${_word} \\\n  ")
  endforeach()
  if(_runner_FAIL_ON)
    _vemo_shell_quote(_pattern "${_runner_FAIL_ON}")
    string(APPEND _script
      "log=$(mktemp)\ntrap 'rm -f \"$log\"' EXIT\n"
      "${_command}\"$@\" 2>&1 | tee \"$log\"\nstatus=\${PIPESTATUS[0]}\n"
      "if grep -Eq -- ${_pattern} \"$log\"; then\n"
      "  echo \"${name}: the output above has a line matching \"${_pattern} >&2\n  exit 1\nfi\n"
      "exit \"$status\"\n")
  else()
    string(APPEND _script "exec ${_command}\"$@\"\n")
  endif()
  set(_path "${VEMO_TEST_RUNNER_DIR}/${name}")
  file(GENERATE OUTPUT "${_path}" CONTENT "${_script}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(VEMO_TEST_RUNNER_${name} "${_path}" PARENT_SCOPE)
endfunction()
