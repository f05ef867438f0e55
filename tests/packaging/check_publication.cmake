# Publishes the test AAR (packaging/make_publication.cmake) and checks the repository as a
# Maven or Gradle client and Maven Central's rules read it. Run with cmake -P:
#   PARTS, AAR, SYMBOLS   as make_publication.cmake takes them
#   REPOSITORY            the repository directory, written afresh
#   MAKE_PUBLICATION      packaging/make_publication.cmake
#   GROUP, ARTIFACT, VERSION, BCPROV_COORDINATES   what the publication must say
#   SIGN                  ON: publish signed with a throwaway GnuPG key made here (with a
#                         passphrase, given as a file), and verify every signature; GPG the
#                         gpg program
# Checked: the files of <group>/<artifact>/<version>/ and their checksums (.md5, .sha1,
# .sha256, .sha512 of every file, .asc signatures of every artifact when signed), the
# artifacts (the AAR and symbols as given, the sources and javadoc jars), the POM (packaging
# aar, Bouncy Castle at run time, licence, developer, scm, the Gradle metadata marker), the
# module metadata (the AAR as API and runtime library variants, the dependency in the
# runtime one, the documentation variants, each file's size and hashes) and
# maven-metadata.xml.
cmake_minimum_required(VERSION 3.25)
set(_problems "")
macro(problem text)
  list(APPEND _problems "${text}")
endmacro()
file(REMOVE_RECURSE "${REPOSITORY}")

set(_signing "")
if(SIGN)
  # A keyring of its own for a key made for this run: short enough a path for gpg-agent's
  # sockets, no passphrase cached (so the passphrase file is what unlocks the key).
  string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 _random)
  set(_gnupg "/tmp/vemo-gpg-${_random}")
  file(MAKE_DIRECTORY "${_gnupg}")
  file(CHMOD "${_gnupg}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${_gnupg}/gpg-agent.conf" "default-cache-ttl 0\nmax-cache-ttl 0\n")
  file(WRITE "${_gnupg}/passphrase" "a throwaway passphrase")
  set(ENV{GNUPGHOME} "${_gnupg}")
  execute_process(COMMAND "${GPG}" --batch --pinentry-mode loopback --passphrase-file "${_gnupg}/passphrase"
                          --quick-gen-key "vemoCpp test signer <signer@example.invalid>" ed25519 sign 1d
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gpg cannot make a key: ${_err}")
  endif()
  set(_signing "-DSIGNING_KEY=signer@example.invalid" "-DGPG=${GPG}"
               "-DSIGNING_PASSPHRASE_FILE=${_gnupg}/passphrase")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" "-DPARTS=${PARTS}" "-DAAR=${AAR}" "-DSYMBOLS=${SYMBOLS}"
                        "-DREPOSITORY=${REPOSITORY}" ${_signing} -P "${MAKE_PUBLICATION}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "publishing failed")
endif()

string(REPLACE "." "/" _group_path "${GROUP}")
set(_artifact_dir "${REPOSITORY}/${_group_path}/${ARTIFACT}")
set(_dir "${_artifact_dir}/${VERSION}")
set(_base "${ARTIFACT}-${VERSION}")

# The files: each artifact, its signature when signed, and four checksums of each.
set(_artifacts "${_base}.aar" "${_base}.pom" "${_base}.module" "${_base}-sources.jar"
               "${_base}-javadoc.jar" "${_base}-native-debug-symbols.zip")
set(_expected "")
foreach(_file IN LISTS _artifacts)
  set(_with "${_file}")
  if(SIGN)
    list(APPEND _with "${_file}.asc")
  endif()
  foreach(_one IN LISTS _with)
    list(APPEND _expected "${_one}" "${_one}.md5" "${_one}.sha1" "${_one}.sha256" "${_one}.sha512")
  endforeach()
endforeach()
list(SORT _expected)
file(GLOB _found RELATIVE "${_dir}" "${_dir}/*")
list(SORT _found)
if(NOT _found STREQUAL _expected)
  problem("${_dir} holds '${_found}', expected '${_expected}'")
endif()
foreach(_file IN LISTS _found "../maven-metadata.xml")
  if(_file MATCHES "\\.(md5|sha1|sha256|sha512)$")
    continue()
  endif()
  foreach(_hash MD5 SHA1 SHA256 SHA512)
    string(TOLOWER "${_hash}" _extension)
    if(NOT EXISTS "${_dir}/${_file}.${_extension}")
      problem("${_file} has no .${_extension}")
      continue()
    endif()
    file(${_hash} "${_dir}/${_file}" _actual)
    file(READ "${_dir}/${_file}.${_extension}" _stated)
    if(NOT _stated STREQUAL _actual)
      problem("${_file}.${_extension} says '${_stated}', the file's ${_hash} is ${_actual}")
    endif()
  endforeach()
endforeach()

# The signatures: each good, and a changed file no longer matches its own.
if(SIGN)
  foreach(_file IN LISTS _artifacts)
    execute_process(COMMAND "${GPG}" --batch --verify "${_dir}/${_file}.asc" "${_dir}/${_file}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT _err MATCHES "Good signature from \"vemoCpp test signer")
      problem("the signature of ${_file} does not verify: ${_err}")
    endif()
  endforeach()
  file(COPY_FILE "${_dir}/${_base}.pom" "${REPOSITORY}/changed.pom")
  file(APPEND "${REPOSITORY}/changed.pom" " ")
  execute_process(COMMAND "${GPG}" --batch --verify "${_dir}/${_base}.pom.asc" "${REPOSITORY}/changed.pom"
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    problem("the POM's signature verifies a changed POM")
  endif()
  execute_process(COMMAND gpgconf --kill gpg-agent OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${_gnupg}")
endif()

# The artifacts.
foreach(_pair "${AAR}|${_base}.aar" "${SYMBOLS}|${_base}-native-debug-symbols.zip")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _given)
  list(GET _pair 1 _published)
  file(SHA256 "${_given}" _given_hash)
  file(SHA256 "${_dir}/${_published}" _published_hash)
  if(NOT _given_hash STREQUAL _published_hash)
    problem("${_published} is not ${_given}")
  endif()
endforeach()
foreach(_pair "sources|com/qlmx/jni/NativeUtils.java" "javadoc|com/qlmx/jni/NativeUtils.html")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _kind)
  list(GET _pair 1 _member)
  file(ARCHIVE_EXTRACT INPUT "${_dir}/${_base}-${_kind}.jar" DESTINATION "${REPOSITORY}/${_kind}")
  if(NOT EXISTS "${REPOSITORY}/${_kind}/${_member}")
    problem("the ${_kind} jar holds no ${_member}")
  endif()
endforeach()

# The POM.
string(REPLACE ":" ";" _bcprov "${BCPROV_COORDINATES}")
list(GET _bcprov 0 _bc_group)
list(GET _bcprov 1 _bc_artifact)
list(GET _bcprov 2 _bc_version)
file(READ "${_dir}/${_base}.pom" _pom)
string(REGEX REPLACE "[ \n]+" " " _flat "${_pom}")
# (Patterns; the dots of the coordinates match themselves among the rest.)
foreach(_must
    "<!-- do_not_remove: published-with-gradle-metadata -->"
    "<groupId>${GROUP}</groupId> <artifactId>${ARTIFACT}</artifactId> <version>${VERSION}</version> <packaging>aar</packaging>"
    "<dependency> <groupId>${_bc_group}</groupId> <artifactId>${_bc_artifact}</artifactId> <version>${_bc_version}</version> <scope>runtime</scope> </dependency>"
    "<licenses> <license> <name>[^<]+</name> <url>[^<]+</url>"
    "<developers> <developer> <id>[^<]+</id> <name>[^<]+</name>"
    "<scm> <connection>scm:[^<]+</connection> <developerConnection>scm:[^<]+</developerConnection> <url>[^<]+</url> </scm>"
    "<name>[^<]+</name> <description>[^<]+</description> <url>[^<]+</url>")
  if(NOT _flat MATCHES "${_must}")
    problem("the POM lacks ${_must}")
  endif()
endforeach()

# The module metadata: the variants Gradle picks from, and their files.
file(READ "${_dir}/${_base}.module" _module)
string(JSON _format ERROR_VARIABLE _error GET "${_module}" formatVersion)
if(_error OR NOT _format STREQUAL "1.1")
  problem("the module metadata's formatVersion is '${_format}' ${_error}")
endif()
foreach(_key group module version)
  string(JSON _value GET "${_module}" component ${_key})
  list(APPEND _component "${_value}")
endforeach()
if(NOT _component STREQUAL "${GROUP};${ARTIFACT};${VERSION}")
  problem("the module metadata's component is '${_component}'")
endif()
string(JSON _variants LENGTH "${_module}" variants)
set(_seen "")
math(EXPR _last "${_variants} - 1")
foreach(_index RANGE ${_last})
  string(JSON _variant GET "${_module}" variants ${_index})
  set(_attributes "")
  foreach(_attribute org.gradle.category org.gradle.usage org.gradle.libraryelements org.gradle.docstype
                     org.gradle.dependency.bundling)
    string(JSON _value ERROR_VARIABLE _absent GET "${_variant}" attributes ${_attribute})
    if(_absent)
      set(_value "-")
    endif()
    list(APPEND _attributes "${_value}")
  endforeach()
  string(JSON _file GET "${_variant}" files 0)
  string(JSON _url GET "${_file}" url)
  string(JSON _dependencies ERROR_VARIABLE _none GET "${_variant}" dependencies)
  set(_depends "-")
  if(NOT _none)
    string(JSON _group GET "${_dependencies}" 0 group)
    string(JSON _name GET "${_dependencies}" 0 module)
    string(JSON _requires GET "${_dependencies}" 0 version requires)
    set(_depends "${_group}:${_name}:${_requires}")
  endif()
  list(JOIN _attributes "," _attributes)
  list(APPEND _seen "${_attributes} ${_url} ${_depends}")
  # The file as it is: size and every hash.
  file(SIZE "${_dir}/${_url}" _size)
  string(JSON _stated_size GET "${_file}" size)
  if(NOT _stated_size EQUAL _size)
    problem("the module metadata gives ${_url} ${_stated_size} bytes, it has ${_size}")
  endif()
  foreach(_hash SHA512 SHA256 SHA1 MD5)
    string(TOLOWER "${_hash}" _key)
    string(JSON _stated GET "${_file}" ${_key})
    file(${_hash} "${_dir}/${_url}" _actual)
    if(NOT _stated STREQUAL _actual)
      problem("the module metadata's ${_key} of ${_url} is not the file's")
    endif()
  endforeach()
endforeach()
list(SORT _seen)
set(_wanted
  "documentation,java-runtime,-,javadoc,external ${_base}-javadoc.jar -"
  "documentation,java-runtime,-,sources,external ${_base}-sources.jar -"
  "library,java-api,aar,-,external ${_base}.aar -"
  "library,java-runtime,aar,-,external ${_base}.aar ${BCPROV_COORDINATES}")
if(NOT _seen STREQUAL _wanted)
  string(REPLACE ";" "\n    " _seen "${_seen}")
  string(REPLACE ";" "\n    " _wanted "${_wanted}")
  problem("the module metadata's variants are\n    ${_seen}\n  expected\n    ${_wanted}")
endif()

# maven-metadata.xml.
file(READ "${_artifact_dir}/maven-metadata.xml" _metadata)
string(REGEX REPLACE "[ \n]+" " " _metadata "${_metadata}")
if(NOT _metadata MATCHES "<groupId>${GROUP}</groupId> <artifactId>${ARTIFACT}</artifactId> <versioning> <latest>${VERSION}</latest> <release>${VERSION}</release> <versions> <version>${VERSION}</version> </versions> <lastUpdated>[0-9]+</lastUpdated>")
  problem("maven-metadata.xml does not list ${VERSION} as the latest release: ${_metadata}")
endif()

file(REMOVE_RECURSE "${REPOSITORY}/sources" "${REPOSITORY}/javadoc" "${REPOSITORY}/changed.pom")
if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "the publication in ${REPOSITORY}:\n  ${_problems}")
endif()
message(STATUS "${GROUP}:${ARTIFACT}:${VERSION}: artifacts, checksums, POM, module metadata and maven-metadata.xml as clients read them")
