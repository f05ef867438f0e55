# A real build tool resolves the publication by its coordinates, offline: Maven (Debian's,
# with Debian's dependency plugin from /usr/share/maven-repo) builds maven_consumer/pom.xml,
# a project that depends on GROUP:ARTIFACT:VERSION (the AAR, and by classifier its symbols,
# sources and javadoc), and copies what it resolved. Run with cmake -P:
#   PUBLICATION   the repository the publication was written to (check_publication.cmake)
#   GROUP, ARTIFACT, VERSION, BCPROV_COORDINATES, BCPROV_JAR   what to resolve, and the
#                 Bouncy Castle jar that stands in for Maven Central's copy of that dependency
#   CONSUMER_POM  maven_consumer/pom.xml
#   MVN           the mvn command; MAVEN_REPO Debian's repository of Maven's plugins
#   WORK_DIR      scratch directory
#   CORRUPT       optional: the published file whose .sha1 and .md5 are made wrong in a copy
#                 of the repository; Maven must then refuse it
# Maven checks each download's SHA-1 (then MD5) against the repository's checksum files
# (checksumPolicy fail for the publication's repository); the resolved files must be the
# published ones, and Bouncy Castle must come in at run time scope, from the POM alone.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
set(_repository "${PUBLICATION}")
string(REPLACE "." "/" _group_path "${GROUP}")
set(_published "${PUBLICATION}/${_group_path}/${ARTIFACT}/${VERSION}")
if(CORRUPT)
  set(_repository "${WORK_DIR}/publication")
  file(COPY "${PUBLICATION}/" DESTINATION "${_repository}")
  foreach(_extension sha1 md5)
    file(WRITE "${_repository}/${_group_path}/${ARTIFACT}/${VERSION}/${CORRUPT}.${_extension}"
         "0123456789abcdef0123456789abcdef01234567")
  endforeach()
endif()

# Maven Central's copy of Bouncy Castle, stood in for by Debian's jar under the coordinates
# the POM names (Debian files it as org.bouncycastle:bcprov).
string(REPLACE ":" ";" _bcprov "${BCPROV_COORDINATES}")
list(GET _bcprov 0 _bc_group)
list(GET _bcprov 1 _bc_artifact)
list(GET _bcprov 2 _bc_version)
string(REPLACE "." "/" _bc_path "${_bc_group}")
set(_upstream "${WORK_DIR}/upstream/${_bc_path}/${_bc_artifact}/${_bc_version}")
file(MAKE_DIRECTORY "${_upstream}")
file(COPY_FILE "${BCPROV_JAR}" "${_upstream}/${_bc_artifact}-${_bc_version}.jar")
file(WRITE "${_upstream}/${_bc_artifact}-${_bc_version}.pom"
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<project xmlns=\"http://maven.apache.org/POM/4.0.0\">
  <modelVersion>4.0.0</modelVersion>
  <groupId>${_bc_group}</groupId>
  <artifactId>${_bc_artifact}</artifactId>
  <version>${_bc_version}</version>
</project>
")
foreach(_file "${_bc_artifact}-${_bc_version}.jar" "${_bc_artifact}-${_bc_version}.pom")
  file(SHA1 "${_upstream}/${_file}" _sha1)
  file(WRITE "${_upstream}/${_file}.sha1" "${_sha1}")
endforeach()

# Nothing leaves this machine: "central" itself is Debian's repository of Maven's plugins
# (which carries no checksums), the publication and the upstream stand-in are folders.
file(WRITE "${WORK_DIR}/settings.xml"
"<settings>
  <localRepository>${WORK_DIR}/local</localRepository>
  <offline>false</offline>
  <profiles>
    <profile>
      <id>here</id>
      <repositories>
        <repository>
          <id>vemo</id>
          <url>file://${_repository}</url>
          <releases><checksumPolicy>fail</checksumPolicy></releases>
          <snapshots><enabled>false</enabled></snapshots>
        </repository>
        <repository>
          <id>upstream</id>
          <url>file://${WORK_DIR}/upstream</url>
          <releases><checksumPolicy>fail</checksumPolicy></releases>
          <snapshots><enabled>false</enabled></snapshots>
        </repository>
        <repository>
          <id>central</id>
          <url>file://${MAVEN_REPO}</url>
          <releases><checksumPolicy>ignore</checksumPolicy></releases>
        </repository>
      </repositories>
      <pluginRepositories>
        <pluginRepository>
          <id>central</id>
          <url>file://${MAVEN_REPO}</url>
          <releases><checksumPolicy>ignore</checksumPolicy></releases>
        </pluginRepository>
      </pluginRepositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>here</activeProfile></activeProfiles>
</settings>
")

# Debian's dependency plugin, by the newest version it installed.
file(GLOB _plugin_versions LIST_DIRECTORIES true RELATIVE "${MAVEN_REPO}/org/apache/maven/plugins/maven-dependency-plugin"
     "${MAVEN_REPO}/org/apache/maven/plugins/maven-dependency-plugin/[0-9]*")
list(SORT _plugin_versions COMPARE NATURAL)
if(NOT _plugin_versions)
  message(FATAL_ERROR "no maven-dependency-plugin in ${MAVEN_REPO} (Debian's libmaven-dependency-plugin-java)")
endif()
list(GET _plugin_versions -1 _plugin_version)
set(_plugin "org.apache.maven.plugins:maven-dependency-plugin:${_plugin_version}")
execute_process(
  COMMAND "${MVN}" --batch-mode --no-transfer-progress -s "${WORK_DIR}/settings.xml" -f "${CONSUMER_POM}"
          "-Dvemo.group=${GROUP}" "-Dvemo.artifact=${ARTIFACT}" "-Dvemo.version=${VERSION}"
          "${_plugin}:copy-dependencies" "-DoutputDirectory=${WORK_DIR}/resolved"
          "${_plugin}:list" "-DoutputFile=${WORK_DIR}/list.txt"
  OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
file(WRITE "${WORK_DIR}/maven.log" "${_out}")

if(CORRUPT)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "Maven took ${CORRUPT} with a wrong checksum:\n${_out}")
  endif()
  if(NOT _out MATCHES "Checksum validation failed")
    message(FATAL_ERROR "Maven failed, but not over the checksum of ${CORRUPT}:\n${_out}")
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(STATUS "Maven refused ${CORRUPT}: Checksum validation failed")
  return()
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Maven could not resolve ${GROUP}:${ARTIFACT}:${VERSION}:\n${_out}")
endif()

set(_problems "")
set(_base "${ARTIFACT}-${VERSION}")
foreach(_pair "${_published}/${_base}.aar|${_base}.aar"
              "${_published}/${_base}-native-debug-symbols.zip|${_base}-native-debug-symbols.zip"
              "${_published}/${_base}-sources.jar|${_base}-sources.jar"
              "${_published}/${_base}-javadoc.jar|${_base}-javadoc.jar"
              "${BCPROV_JAR}|${_bc_artifact}-${_bc_version}.jar")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _name)
  if(NOT EXISTS "${WORK_DIR}/resolved/${_name}")
    list(APPEND _problems "Maven resolved no ${_name}")
    continue()
  endif()
  file(SHA256 "${_source}" _want)
  file(SHA256 "${WORK_DIR}/resolved/${_name}" _got)
  if(NOT _want STREQUAL _got)
    list(APPEND _problems "the ${_name} Maven resolved is not the published one")
  endif()
endforeach()
# Maven's own copies keep the checksums it checked them against.
set(_local "${WORK_DIR}/local/${_group_path}/${ARTIFACT}/${VERSION}")
foreach(_file "${_base}.aar" "${_base}.pom")
  file(SHA1 "${_published}/${_file}" _want)
  if(NOT EXISTS "${_local}/${_file}.sha1")
    list(APPEND _problems "Maven kept no checksum of ${_file}")
  else()
    file(READ "${_local}/${_file}.sha1" _kept)
    if(NOT _kept MATCHES "^${_want}")
      list(APPEND _problems "Maven checked ${_file} against '${_kept}', not ${_want}")
    endif()
  endif()
endforeach()
file(READ "${WORK_DIR}/list.txt" _list)
if(NOT _list MATCHES "${GROUP}:${ARTIFACT}:aar:${VERSION}:compile")
  list(APPEND _problems "Maven's dependency list has no ${GROUP}:${ARTIFACT}:aar:${VERSION}:compile:\n${_list}")
endif()
if(NOT _list MATCHES "${_bc_group}:${_bc_artifact}:jar:${_bc_version}:runtime")
  list(APPEND _problems "Maven's dependency list has no ${BCPROV_COORDINATES} at run time:\n${_list}")
endif()
if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "${_problems}\n(Maven's output: ${WORK_DIR}/maven.log)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "Maven resolved ${GROUP}:${ARTIFACT}:${VERSION} (the AAR, its symbols, sources and javadoc) and ${BCPROV_COORDINATES} at run time, every checksum matching")
