# The two keys that the library carries are build settings, not literals in the source.
# Both defaults are development keys; an Android build refuses them unless told otherwise.

set(VEMO_DEV_SM4_KEY_TEXT "3C 5A 0E 17 B2 6D 94 F0 2B 7E C1 58 A3 0D 46 E9")
set(VEMO_DEV_CODEC_KEY "5A17C3E80B9D4F2671E2A58C3F06D9B4")

set(VEMO_KEYS_FILE "" CACHE FILEPATH
    "File of the two keys, lines VEMO_SM4_KEY_TEXT=... and VEMO_CODEC_KEY=...; their values then stay out of the cache")
option(VEMO_ALLOW_DEV_KEYS "Allow the development keys in an Android build" OFF)

# Reads the keys file into plain variables of this configure run. A value given with -D
# lands in CMakeCache.txt, which CI systems often archive with the build tree; from a file
# outside the tree only the file's path does.
function(vemo_read_keys_file file)
  if(DEFINED CACHE{VEMO_SM4_KEY_TEXT} OR DEFINED CACHE{VEMO_CODEC_KEY})
    message(FATAL_ERROR "Keys are given both in VEMO_KEYS_FILE and as cache settings; "
                        "remove the settings (-U VEMO_SM4_KEY_TEXT -U VEMO_CODEC_KEY)")
  endif()
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "VEMO_KEYS_FILE names ${file}, which does not exist")
  endif()
  file(STRINGS "${file}" _lines)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*(#|$)")
      continue()
    elseif(_line MATCHES "^(VEMO_SM4_KEY_TEXT|VEMO_CODEC_KEY)=(.*)$")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      set(_given_${CMAKE_MATCH_1} TRUE)
    else()
      # The line itself is not shown: it may hold a key.
      message(FATAL_ERROR "VEMO_KEYS_FILE ${file}: a line is neither VEMO_SM4_KEY_TEXT=..., "
                          "VEMO_CODEC_KEY=..., a comment nor empty")
    endif()
  endforeach()
  if(NOT _given_VEMO_SM4_KEY_TEXT OR NOT _given_VEMO_CODEC_KEY)
    message(FATAL_ERROR "VEMO_KEYS_FILE ${file} must give both VEMO_SM4_KEY_TEXT and VEMO_CODEC_KEY")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

if(VEMO_KEYS_FILE)
  vemo_read_keys_file("${VEMO_KEYS_FILE}")
else()
  set(VEMO_SM4_KEY_TEXT "${VEMO_DEV_SM4_KEY_TEXT}" CACHE STRING
      "SM4 key of doencryptSelf: 16 bytes as upper-case hex pairs separated by single spaces")
  set(VEMO_CODEC_KEY "${VEMO_DEV_CODEC_KEY}" CACHE STRING
      "Built-in TEA codec key: 32 hex digits")
endif()

string(LENGTH "${VEMO_SM4_KEY_TEXT}" _sm4_text_length)
if(NOT VEMO_SM4_KEY_TEXT MATCHES "^[0-9A-F][0-9A-F]( [0-9A-F][0-9A-F])*$" OR NOT _sm4_text_length EQUAL 47)
  message(FATAL_ERROR "VEMO_SM4_KEY_TEXT must be 16 upper-case hex pairs separated by single spaces, "
                      "like \"${VEMO_DEV_SM4_KEY_TEXT}\"")
endif()
string(LENGTH "${VEMO_CODEC_KEY}" _codec_key_length)
if(NOT VEMO_CODEC_KEY MATCHES "^[0-9A-Fa-f]*$" OR NOT _codec_key_length EQUAL 32)
  message(FATAL_ERROR "VEMO_CODEC_KEY must be 32 hex digits")
endif()

if(ANDROID AND NOT VEMO_ALLOW_DEV_KEYS)
  if(VEMO_SM4_KEY_TEXT STREQUAL VEMO_DEV_SM4_KEY_TEXT OR VEMO_CODEC_KEY STREQUAL VEMO_DEV_CODEC_KEY)
    message(FATAL_ERROR "An Android build needs its own VEMO_SM4_KEY_TEXT and VEMO_CODEC_KEY; "
                        "the defaults are development keys (pass -DVEMO_ALLOW_DEV_KEYS=ON to use them anyway)")
  endif()
endif()
