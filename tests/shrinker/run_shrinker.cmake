# Shrinks the sample app with the SDK as an app's release build would, then runs it.
# Run with cmake -P:
#   JAVA, PROGUARD_JAR          the build machine's java and ProGuard's jar
#   TEST_JAVA                   the java that runs the processed app (with its launcher)
#   WORK_DIR                    scratch directory (removed first)
#   APP_RULES, CONSUMER_RULES   the app's own rules and the SDK's; WITH_RULES says whether
#                               the SDK's keep rules are given (its -dontwarn lines always
#                               are: without them ProGuard, like R8, stops at the build)
#   PROGRAM_JARS                the app, the SDK's classes and Bouncy Castle (|-separated)
#   LIBRARY_JARS                the Java 8 API and the Android stand-ins (|-separated)
#   RUN_ARGS                    the sample's arguments (|-separated)
#   LIBRARY_DIR                 where libvemoCpp.so lies
#   JNI_WARNINGS                what -Xcheck:jni prints for a JNI fault (regex)
#   EXPECTED_SEEDS              with the rules, what ProGuard must keep, exactly, besides
#                               NativeUtils and its natives, which NATIVE_SEEDS (a Java
#                               source) reads from the class
# With the rules every use must work; without them each must fail, as a release build
# without the SDK's rules would.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(_list IN ITEMS PROGRAM_JARS LIBRARY_JARS RUN_ARGS)
  string(REPLACE "|" ";" ${_list} "${${_list}}")
endforeach()

set(_config "${WORK_DIR}/shrink.pro")
file(READ "${APP_RULES}" _rules)
if(WITH_RULES)
  file(READ "${CONSUMER_RULES}" _consumer)
  string(APPEND _rules "\n${_consumer}")
else()
  file(STRINGS "${CONSUMER_RULES}" _dontwarn REGEX "^-dontwarn ")
  list(JOIN _dontwarn "\n" _dontwarn)
  string(APPEND _rules "\n${_dontwarn}")
endif()
foreach(_jar IN LISTS PROGRAM_JARS)
  # The jars' own manifests and signatures stay out of the app, as an app's build leaves them.
  string(APPEND _rules "\n-injars ${_jar}(!META-INF/**)")
endforeach()
foreach(_jar IN LISTS LIBRARY_JARS)
  string(APPEND _rules "\n-libraryjars ${_jar}")
endforeach()
string(APPEND _rules "\n-outjars ${WORK_DIR}/app.jar\n-printseeds ${WORK_DIR}/seeds.txt\n")
file(WRITE "${_config}" "${_rules}")

execute_process(COMMAND "${JAVA}" -jar "${PROGUARD_JAR}" "@${_config}"
                OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  string(REGEX MATCHALL "(Warning|Error)[^\n]*" _problems "${_out}")
  list(JOIN _problems "\n" _problems)
  message(FATAL_ERROR "ProGuard failed:\n${_problems}")
endif()

if(WITH_RULES)
  file(STRINGS "${WORK_DIR}/seeds.txt" _seeds)
  file(STRINGS "${EXPECTED_SEEDS}" _expected REGEX "^[^#]")
  # NativeUtils and its natives, as the class declares them.
  list(GET PROGRAM_JARS 1 _host)
  list(GET LIBRARY_JARS 1 _android)
  execute_process(COMMAND "${JAVA}" -cp "${_host}:${_android}" "${NATIVE_SEEDS}"
                  OUTPUT_VARIABLE _natives ERROR_VARIABLE _error RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NATIVE_SEEDS} failed (${_rc}): ${_error}")
  endif()
  string(REGEX MATCHALL "[^\n]+" _natives "${_natives}")
  list(APPEND _expected ${_natives})
  set(_missing ${_expected})
  list(REMOVE_ITEM _missing ${_seeds})
  set(_extra ${_seeds})
  list(REMOVE_ITEM _extra ${_expected})
  if(_missing OR _extra)
    foreach(_list IN ITEMS _missing _extra)
      if(NOT ${_list})
        set(${_list} "(none)")
      endif()
      list(JOIN ${_list} "\n  " ${_list})
    endforeach()
    message(FATAL_ERROR "ProGuard kept other names than expected (${EXPECTED_SEEDS} and the natives of "
                        "NativeUtils):\nnot kept:\n  ${_missing}\nkept, not expected:\n  ${_extra}")
  endif()
endif()

# -XX:-BytecodeVerificationRemote (a diagnostic option, hence the unlock): the app is not
# preverified, as Android's builds do not preverify (the dex compiler needs no stack maps),
# so its class files carry none; HotSpot's verifier requires them of Java 8 class files and
# would reject every processed class that branches. ART never sees these class files, only
# the dex made from them, and verifies that.
separate_arguments(_java UNIX_COMMAND "${TEST_JAVA}")
list(GET LIBRARY_JARS 1 _android)
list(GET LIBRARY_JARS 2 _desktop)
execute_process(
  COMMAND ${_java} -Xcheck:jni -XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote "-Djava.library.path=${LIBRARY_DIR}"
          -cp "${WORK_DIR}/app.jar:${_android}:${_desktop}" com.qlmx.sample.SampleApp ${RUN_ARGS}
  OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr RESULT_VARIABLE _rc)
if(_stdout MATCHES "${JNI_WARNINGS}" OR _stderr MATCHES "${JNI_WARNINGS}")
  message(FATAL_ERROR "JNI warning:\n${_stdout}\n${_stderr}")
endif()
string(REGEX REPLACE "\n$" "" _stdout "${_stdout}")
string(REPLACE "\n" ";" _lines "${_stdout}")
if(WITH_RULES)
  if(NOT _rc EQUAL 0 OR NOT _lines STREQUAL "sign: ok;sm4: ok;init3: ok")
    message(FATAL_ERROR "the shrunk app failed with the SDK's rules (exit ${_rc}):\n${_stdout}\n${_stderr}")
  endif()
  message(STATUS "with the SDK's rules the shrunk app signs, runs SM4 and loads the module")
else()
  list(LENGTH _lines _count)
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^(sign|sm4|init3): failed: java.lang.(NoClassDefFoundError|NoSuchMethodError)")
      message(FATAL_ERROR "without the SDK's rules every use must fail for a class or method "
                          "the shrinker removed, but:\n${_stdout}\n${_stderr}")
    endif()
  endforeach()
  if(_rc EQUAL 0 OR NOT _count EQUAL 3)
    message(FATAL_ERROR "without the SDK's rules the shrunk app did not fail as expected "
                        "(exit ${_rc}):\n${_stdout}\n${_stderr}")
  endif()
  message(STATUS "without the SDK's rules each use fails:\n${_stdout}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
