# The two keys that the library carries are build settings, not literals in the source.
# Both defaults are development keys; an Android build refuses them unless told otherwise.

set(VEMO_DEV_SM4_KEY_TEXT "3C 5A 0E 17 B2 6D 94 F0 2B 7E C1 58 A3 0D 46 E9")
set(VEMO_DEV_CODEC_KEY "5A17C3E80B9D4F2671E2A58C3F06D9B4")

set(VEMO_SM4_KEY_TEXT "${VEMO_DEV_SM4_KEY_TEXT}" CACHE STRING
    "SM4 key of doencryptSelf: 16 bytes as upper-case hex pairs separated by single spaces")
set(VEMO_CODEC_KEY "${VEMO_DEV_CODEC_KEY}" CACHE STRING
    "Built-in TEA codec key: 32 hex digits")
option(VEMO_ALLOW_DEV_KEYS "Allow the development keys in an Android build" OFF)

string(LENGTH "${VEMO_SM4_KEY_TEXT}" _sm4_text_length)
if(NOT VEMO_SM4_KEY_TEXT MATCHES "^[0-9A-F][0-9A-F]( [0-9A-F][0-9A-F])*$" OR NOT _sm4_text_length EQUAL 47)
  message(FATAL_ERROR "VEMO_SM4_KEY_TEXT must be 16 upper-case hex pairs separated by single spaces, "
                      "like \"${VEMO_DEV_SM4_KEY_TEXT}\" (got \"${VEMO_SM4_KEY_TEXT}\")")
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
