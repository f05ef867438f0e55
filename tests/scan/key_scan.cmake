# Fails when the built library holds a key that it carries (the TEA codec key, the SM4 key
# text or its bytes), or any 6 of its bytes, in a row.
# Usage: cmake -DLIBRARY=<path of libvemoCpp.so> -DKEY=<the key's bytes as hex digits>
#              -DWHAT=<what the key is, for the report> -P key_scan.cmake
#
# A window of 6 bytes catches a key that is merely cut in a few long pieces; a chance
# match of 6 given bytes in a library of a few megabytes is about one in 10^7.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "no library at ${LIBRARY}")
endif()
set(window_bytes 6)
math(EXPR window_digits "${window_bytes} * 2")
string(TOLOWER "${KEY}" key)
string(LENGTH "${key}" key_digits)
if(NOT key MATCHES "^([0-9a-f][0-9a-f])+$" OR key_digits LESS window_digits)
  message(FATAL_ERROR "KEY must be at least ${window_bytes} bytes as hex digits")
endif()
file(READ "${LIBRARY}" image HEX)
string(LENGTH "${image}" image_digits)
if(image_digits LESS 2000)
  message(FATAL_ERROR "${LIBRARY} is too small to be the library")
endif()

math(EXPR last_start "${key_digits} - ${window_digits}")
set(found "")
foreach(start RANGE 0 ${last_start} 2)
  string(SUBSTRING "${key}" ${start} ${window_digits} needle)
  # A match must start on a byte boundary (an even hex position).
  set(rest "${image}")
  set(base 0)
  while(TRUE)
    string(FIND "${rest}" "${needle}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR odd "(${base} + ${at}) % 2")
    if(odd EQUAL 0)
      math(EXPR byte_offset "(${base} + ${at}) / 2")
      math(EXPR key_byte "${start} / 2")
      list(APPEND found "bytes ${key_byte}+ at file offset ${byte_offset}")
      break()
    endif()
    math(EXPR skip "${at} + 1")
    string(SUBSTRING "${rest}" ${skip} -1 rest)
    math(EXPR base "${base} + ${skip}")
  endwhile()
endforeach()

if(found)
  list(JOIN found "\n  " report)
  message(FATAL_ERROR "${LIBRARY} holds runs of the ${WHAT}:\n  ${report}")
endif()
message(STATUS "no ${window_bytes}-byte run of the ${WHAT} in ${LIBRARY}")
