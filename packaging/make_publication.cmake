# Publishes the SDK into a Maven repository directory, as an Android library is published
# (developer.android.com, "Publish your library"; Maven Central's requirements for a
# release). Run with cmake -P:
#   PARTS         the aar-part.cmake files the AAR was packed from (| separated); the first
#                 one gives the coordinates, the Java sources, the javadoc and the jar tool
#   AAR, SYMBOLS  the AAR and its native debug symbols zip (packaging/make_aar.cmake)
#   REPOSITORY    the repository's root directory (created where missing)
#   POM_DETAILS   optional: a file of the POM's descriptive keys (packaging/pom.properties
#                 says which), in place of the project's placeholders
#   SIGNING_KEY   optional: the GnuPG key (fingerprint, key id or user id) that signs every
#                 file, from the keyring of GNUPGHOME (or the user's own); GPG the gpg
#                 program (default gpg); SIGNING_PASSPHRASE_FILE optional: a file holding
#                 the key's passphrase, which never goes on a command line
# It writes <group as folders>/<artifact>/<version>/ afresh:
#   <artifact>-<version>.aar                             the AAR
#   <artifact>-<version>.pom                             packaging aar, Bouncy Castle at run time,
#                                                        licence, developer, scm
#   <artifact>-<version>.module                          Gradle Module Metadata: the variants
#                                                        that the Android Gradle plugin picks
#   <artifact>-<version>-sources.jar, -javadoc.jar       the Java classes' sources and API docs
#   <artifact>-<version>-native-debug-symbols.zip        the unstripped libraries, classified
# with .asc signatures when SIGNING_KEY is given, and beside every file its .md5, .sha1,
# .sha256 and .sha512; and <artifact>/maven-metadata.xml (with its checksums), which keeps
# the versions already published there. Every file but the signatures is the same for the
# same inputs (archives by packaging/archive.cmake; maven-metadata.xml's lastUpdated is the
# release time).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
string(REPLACE "|" ";" PARTS "${PARTS}")
list(GET PARTS 0 _first_part)
include("${_first_part}")
foreach(_input AAR SYMBOLS)
  if(NOT EXISTS "${${_input}}")
    message(FATAL_ERROR "no ${_input} file at '${${_input}}'")
  endif()
endforeach()
if(NOT POM_DETAILS)
  set(POM_DETAILS "${PART_POM_DETAILS}")
endif()

set(GROUP "${PART_GROUP}")
set(ARTIFACT "${PART_ARTIFACT}")
set(VERSION "${PART_VERSION}")
string(REPLACE "." "/" _group_path "${GROUP}")
set(_artifact_dir "${REPOSITORY}/${_group_path}/${ARTIFACT}")
set(_version_dir "${_artifact_dir}/${VERSION}")
set(_base "${ARTIFACT}-${VERSION}")
file(REMOVE_RECURSE "${_version_dir}")
file(MAKE_DIRECTORY "${_version_dir}")

# The artifacts.
file(COPY_FILE "${AAR}" "${_version_dir}/${_base}.aar")
file(COPY_FILE "${SYMBOLS}" "${_version_dir}/${_base}-native-debug-symbols.zip")
file(GLOB_RECURSE _sources RELATIVE "${PART_JAVA_SOURCES_DIR}" "${PART_JAVA_SOURCES_DIR}/*.java")
list(SORT _sources)
vemo_write_archive(OUTPUT "${_version_dir}/${_base}-sources.jar" DIRECTORY "${PART_JAVA_SOURCES_DIR}"
                   FILES ${_sources} JAR "${PART_JAR}")
if(NOT IS_DIRECTORY "${PART_JAVADOC_DIR}")
  message(FATAL_ERROR "no javadoc at ${PART_JAVADOC_DIR} (build the build of ${_first_part} first)")
endif()
vemo_list_files("${PART_JAVADOC_DIR}" _javadoc)
vemo_write_archive(OUTPUT "${_version_dir}/${_base}-javadoc.jar" DIRECTORY "${PART_JAVADOC_DIR}"
                   FILES ${_javadoc} JAR "${PART_JAR}")

# The POM. Its descriptive values are data from the details file, escaped for XML.
function(xml_escape text variable)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "'" "&apos;" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
set(_pom_keys name description url license.name license.url developer.id developer.name
              developer.email developer.organization scm.url scm.connection scm.developerConnection)
if(NOT EXISTS "${POM_DETAILS}")
  message(FATAL_ERROR "no POM details file at ${POM_DETAILS}")
endif()
file(STRINGS "${POM_DETAILS}" _lines ENCODING UTF-8)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[ \t]*(#|$)")
    continue()
  elseif(_line MATCHES "^([a-zA-Z.]+)=(.*)$" AND CMAKE_MATCH_1 IN_LIST _pom_keys)
    xml_escape("${CMAKE_MATCH_2}" "POM_${CMAKE_MATCH_1}")
    set(_given_${CMAKE_MATCH_1} TRUE)
  else()
    message(FATAL_ERROR "${POM_DETAILS}: '${_line}' is not one of the keys ${_pom_keys}=...")
  endif()
endforeach()
foreach(_key IN LISTS _pom_keys)
  if(NOT _given_${_key})
    message(FATAL_ERROR "${POM_DETAILS} gives no ${_key}")
  endif()
endforeach()
string(REPLACE ":" ";" _bcprov "${PART_BCPROV_COORDINATES}")
list(GET _bcprov 0 BCPROV_GROUP)
list(GET _bcprov 1 BCPROV_ARTIFACT)
list(GET _bcprov 2 BCPROV_VERSION)
configure_file("${CMAKE_CURRENT_LIST_DIR}/pom.xml.in" "${_version_dir}/${_base}.pom" @ONLY)

# Gradle Module Metadata (format 1.1): the AAR as the library's API and runtime variants
# (category library, libraryelements aar, as the Android Gradle plugin publishes a library
# and selects one), Bouncy Castle among the runtime variant's dependencies, and the
# sources and javadoc jars as documentation variants. Each file with its size and hashes.
function(module_file_entry file variable)
  file(SIZE "${_version_dir}/${file}" _size)
  set(_entry "        {\n          \"name\": \"${file}\",\n          \"url\": \"${file}\",\n          \"size\": ${_size}")
  foreach(_hash SHA512 SHA256 SHA1 MD5)
    file(${_hash} "${_version_dir}/${file}" _value)
    string(TOLOWER "${_hash}" _key)
    string(APPEND _entry ",\n          \"${_key}\": \"${_value}\"")
  endforeach()
  set(${variable} "${_entry}\n        }" PARENT_SCOPE)
endfunction()
function(module_variant name attributes dependencies file variable)
  module_file_entry("${file}" _file)
  set(_variant "    {\n      \"name\": \"${name}\",\n      \"attributes\": {\n")
  list(JOIN attributes ",\n" _attributes)
  string(APPEND _variant "${_attributes}\n      },\n")
  if(dependencies)
    string(APPEND _variant "      \"dependencies\": [\n${dependencies}\n      ],\n")
  endif()
  string(APPEND _variant "      \"files\": [\n${_file}\n      ]\n    }")
  set(${variable} "${_variant}" PARENT_SCOPE)
endfunction()
set(_library_attributes
  "        \"org.gradle.category\": \"library\""
  "        \"org.gradle.dependency.bundling\": \"external\""
  "        \"org.gradle.libraryelements\": \"aar\"")
set(_bcprov_dependency "        {\n          \"group\": \"${BCPROV_GROUP}\",\n          \"module\": \"${BCPROV_ARTIFACT}\",\n          \"version\": {\n            \"requires\": \"${BCPROV_VERSION}\"\n          }\n        }")
module_variant(apiElements "${_library_attributes};        \"org.gradle.usage\": \"java-api\"" ""
               "${_base}.aar" _api)
module_variant(runtimeElements "${_library_attributes};        \"org.gradle.usage\": \"java-runtime\""
               "${_bcprov_dependency}" "${_base}.aar" _runtime)
foreach(_docs sources javadoc)
  module_variant(${_docs}Elements
    "        \"org.gradle.category\": \"documentation\";        \"org.gradle.dependency.bundling\": \"external\";        \"org.gradle.docstype\": \"${_docs}\";        \"org.gradle.usage\": \"java-runtime\""
    "" "${_base}-${_docs}.jar" _${_docs})
endforeach()
file(WRITE "${_version_dir}/${_base}.module"
"{
  \"formatVersion\": \"1.1\",
  \"component\": {
    \"group\": \"${GROUP}\",
    \"module\": \"${ARTIFACT}\",
    \"version\": \"${VERSION}\",
    \"attributes\": {
      \"org.gradle.status\": \"release\"
    }
  },
  \"variants\": [
${_api},
${_runtime},
${_sources},
${_javadoc}
  ]
}
")

# Signatures, made with the publisher's key: an ASCII-armoured detached signature of each
# file. The passphrase, if any, comes from a file (gpg reads it there).
if(SIGNING_KEY)
  if(NOT GPG)
    set(GPG gpg)
  endif()
  set(_passphrase "")
  if(SIGNING_PASSPHRASE_FILE)
    set(_passphrase --pinentry-mode loopback --passphrase-file "${SIGNING_PASSPHRASE_FILE}")
  endif()
  vemo_list_files("${_version_dir}" _signed)
  foreach(_file IN LISTS _signed)
    execute_process(COMMAND "${GPG}" --batch --yes --armor --local-user "${SIGNING_KEY}" ${_passphrase}
                            --output "${_version_dir}/${_file}.asc" --detach-sign "${_version_dir}/${_file}"
                    RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "gpg cannot sign ${_file} with the key '${SIGNING_KEY}': ${_err}")
    endif()
  endforeach()
endif()

# maven-metadata.xml for the artifact: the versions published there, this one added.
set(_versions "${VERSION}")
if(EXISTS "${_artifact_dir}/maven-metadata.xml")
  file(STRINGS "${_artifact_dir}/maven-metadata.xml" _old REGEX "<version>[^<]+</version>")
  foreach(_line IN LISTS _old)
    if(_line MATCHES "<version>([^<]+)</version>")
      list(APPEND _versions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES _versions)
list(SORT _versions COMPARE NATURAL)
list(GET _versions -1 _latest)
set(_version_lines "")
foreach(_version IN LISTS _versions)
  string(APPEND _version_lines "      <version>${_version}</version>\n")
endforeach()
string(TIMESTAMP _last_updated "%Y%m%d%H%M%S" UTC)
file(WRITE "${_artifact_dir}/maven-metadata.xml"
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>${GROUP}</groupId>
  <artifactId>${ARTIFACT}</artifactId>
  <versioning>
    <latest>${_latest}</latest>
    <release>${_latest}</release>
    <versions>
${_version_lines}    </versions>
    <lastUpdated>${_last_updated}</lastUpdated>
  </versioning>
</metadata>
")

# A checksum file of each hash beside every file: the hash in lower-case hex, nothing else.
function(write_checksums file)
  foreach(_hash MD5 SHA1 SHA256 SHA512)
    file(${_hash} "${file}" _value)
    string(TOLOWER "${_hash}" _extension)
    file(WRITE "${file}.${_extension}" "${_value}")
  endforeach()
endfunction()
vemo_list_files("${_version_dir}" _published)
foreach(_file IN LISTS _published)
  write_checksums("${_version_dir}/${_file}")
endforeach()
write_checksums("${_artifact_dir}/maven-metadata.xml")
message(STATUS "${GROUP}:${ARTIFACT}:${VERSION} published in ${REPOSITORY}")
