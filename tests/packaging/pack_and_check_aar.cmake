# Packs an AAR from builds' shares (packaging/make_aar.cmake) and checks it
# (check_aar.cmake), as `./dev aar` packs the release's. Run with cmake -P:
#   PARTS, NAME, OUTPUT_DIR   as make_aar.cmake takes them
#   VERSION, RULES, BUDGETS, PLATFORM_LIST   as check_aar.cmake takes them
#   MAKE_AAR, CHECK_AAR       the two scripts
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" "-DPARTS=${PARTS}" "-DNAME=${NAME}" "-DOUTPUT_DIR=${OUTPUT_DIR}"
                        -P "${MAKE_AAR}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "packing ${NAME}.aar failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" "-DAAR=${OUTPUT_DIR}/${NAME}.aar"
                        "-DSYMBOLS=${OUTPUT_DIR}/${NAME}-native-debug-symbols.zip" "-DVERSION=${VERSION}"
                        "-DRULES=${RULES}" "-DPARTS=${PARTS}" "-DBUDGETS=${BUDGETS}"
                        "-DPLATFORM_LIST=${PLATFORM_LIST}" "-DELF_TOOLCHAIN=${ELF_TOOLCHAIN}"
                        "-DWORK_DIR=${OUTPUT_DIR}/check"
                        -P "${CHECK_AAR}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NAME}.aar is not as an app needs it")
endif()
