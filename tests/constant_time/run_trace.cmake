# Runs vemo_trace_probe under qemu-user with the tracing plugin and checks each stretch the
# probe marks against what it must give: "same" (constant time: both runs executed the same
# instructions and touched the same addresses) or "differs" (the check must see the
# table path and the planted load).
#
#   cmake -DQEMU="qemu-x86_64;-L;/;-cpu;max" -DPLUGIN=... -DPROBE=... -DARGS="sm4;aesni" -DLOG=...
#         -P run_trace.cmake
#
# Prints one line per stretch. A probe that says the path is not offered here ends the run
# with that line, which ctest takes as a skip (SKIP_REGULAR_EXPRESSION).
cmake_minimum_required(VERSION 3.25)

file(REMOVE "${LOG}")
execute_process(
  COMMAND ${QEMU} -plugin "${PLUGIN}" -d plugin -D "${LOG}" "${PROBE}" ${ARGS}
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _cases
  RESULT_VARIABLE _status)
if(_status EQUAL 77)
  message("${_out}")
  return()
endif()
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "the probe failed (${_status}):\n${_out}\n${_cases}")
endif()
file(STRINGS "${LOG}" _traces REGEX "^trace ")

string(REGEX MATCHALL "case [0-9]+ (same|differs) [^\n]*" _cases "${_cases}")
if(NOT _cases)
  message(FATAL_ERROR "the probe marked no stretch:\n${_out}")
endif()
set(_problems "")
foreach(_case IN LISTS _cases)
  string(REGEX MATCH "^case ([0-9]+) (same|differs) (.*)$" _ "${_case}")
  set(_id "${CMAKE_MATCH_1}")
  set(_expected "${CMAKE_MATCH_2}")
  set(_name "${CMAKE_MATCH_3}")
  set(_seen "")
  foreach(_trace IN LISTS _traces)
    if(_trace MATCHES "^trace ${_id} (same|differs)(.*)$")
      set(_seen "${CMAKE_MATCH_1}")
      set(_detail "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(NOT _seen)
    list(APPEND _problems "${_name}: no trace recorded")
    message("  ${_name}: no trace")
  elseif(_seen STREQUAL _expected)
    message("  ${_name}: ${_seen}${_detail}")
  else()
    list(APPEND _problems "${_name}: ${_seen}${_detail}, where it must be ${_expected}")
    message("  ${_name}: ${_seen}${_detail}  <-- must be ${_expected}")
  endif()
endforeach()
if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "traces not as required:\n  ${_problems}")
endif()
