# The AAR check itself: an AAR changed in one file must fail it. Run with cmake -P:
#   AAR, SYMBOLS  a good AAR (aar_four_abis') and its symbols zip
#   FILE          the entry to change, REGEX and REPLACEMENT what to change in it
#   WORK_DIR      scratch directory
#   CHECK_AAR and its arguments as pack_and_check_aar.cmake gives them: VERSION, RULES,
#   PARTS, BUDGETS, PLATFORM_LIST, ELF_TOOLCHAIN
# The test's PASS_REGULAR_EXPRESSION names the problem the check must report.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(ARCHIVE_EXTRACT INPUT "${AAR}" DESTINATION "${WORK_DIR}/entries")
file(READ "${WORK_DIR}/entries/${FILE}" _text)
string(REGEX REPLACE "${REGEX}" "${REPLACEMENT}" _changed "${_text}")
if(_changed STREQUAL _text)
  message(FATAL_ERROR "'${REGEX}' does not match ${FILE}")
endif()
file(WRITE "${WORK_DIR}/entries/${FILE}" "${_changed}")
get_filename_component(_name "${AAR}" NAME)
file(GLOB_RECURSE _entries RELATIVE "${WORK_DIR}/entries" "${WORK_DIR}/entries/*")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${WORK_DIR}/${_name}" --format=zip ${_entries}
                WORKING_DIRECTORY "${WORK_DIR}/entries" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot repack ${_name}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" "-DAAR=${WORK_DIR}/${_name}" "-DSYMBOLS=${SYMBOLS}"
                        "-DVERSION=${VERSION}" "-DRULES=${RULES}" "-DPARTS=${PARTS}" "-DBUDGETS=${BUDGETS}"
                        "-DPLATFORM_LIST=${PLATFORM_LIST}" "-DELF_TOOLCHAIN=${ELF_TOOLCHAIN}"
                        "-DWORK_DIR=${WORK_DIR}/check" -P "${CHECK_AAR}"
                RESULT_VARIABLE _rc)
file(REMOVE_RECURSE "${WORK_DIR}")
if(_rc EQUAL 0)
  message(FATAL_ERROR "the check passed an AAR whose ${FILE} was changed ('${REGEX}' -> '${REPLACEMENT}')")
endif()
