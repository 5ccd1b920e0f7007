# Installation and packages, one layout per system:
# - POSIX: the program in bin, its manual page in man1, the Windows help files and the licence
#   in the documentation folder; the Debian package and the RPM hold the same, each with the
#   licence where its system keeps it.
# - the static Linux build (KAVREN_STATIC): one folder with the program, its manual page, the
#   licence and what the C library's licence asks for (NOTICE, glibc/), packed as
#   kavren-VERSION-linux-ARCH.tar.gz for any distribution.
# - Win32: one folder with kavren.exe, the help files and LICENSE.TXT, packed as a ZIP.
#
# On POSIX the install rules come in components: "program" (the program, its manual page) goes
# everywhere; "help" (the help files) and "license" (LICENSE in the documentation folder) are
# what `cmake --install` adds; the Debian package takes "debian" instead (the help files
# compressed, the licence inside the machine-readable copyright file, the changelog), the RPM
# "help" and "rpm" (the licence where rpm's %license puts it). The last two are left out of a
# plain `cmake --install`.
#
# The Debian package and the RPM are stripped as their distributions strip them, the debug
# information going into a debug package of each (kavren-dbgsym, a .ddeb, and kavren-debuginfo),
# which the build ID of the program links to it; everything else CPack packs (the static
# tarball, the ZIP) is stripped by CPack itself. DEB_BUILD_OPTIONS=nostrip, read when the build
# is configured, keeps the symbols in every package, and then there are no debug packages; nor
# are there any for a program built without debug information.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)

# The folders that an install or CPack's staging makes are 0755 whatever the umask, so that the
# packages are the same from build to build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_PACKAGE_NAME kavren)
set(CPACK_PACKAGE_VENDOR "KAVREN developers")
set(CPACK_PACKAGE_CONTACT "KAVREN developers <maintainers@kavren.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kavren.example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a file into numbered parts that rebuild it by concatenation")
# Wrapped at 72 columns: the package tools show each line as it is.
set(CPACK_PACKAGE_DESCRIPTION [[
KAVREN copies one file into numbered part files, either by the largest
part size (with presets for CDs, Zip disks and floppy disks) or by a
number of parts, so that a file too large for one medium, upload or
file system can be carried in pieces. Joined in number order with cat,
the parts give back the file byte for byte.

It asks on the terminal before it writes, shows its progress, stops
cleanly on Ctrl+C, never overwrites a file, and explains every failure
with the system's own description.]])
if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])nostrip([ ,]|$)")
  set(keep_symbols ON)
else()
  set(keep_symbols OFF)
endif()
if(keep_symbols)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()

set(help_files ${PROJECT_SOURCE_DIR}/docs/KAVRN_EN.TXT ${PROJECT_SOURCE_DIR}/docs/KAVRN_IT.TXT)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)
set(debian_files ${PROJECT_SOURCE_DIR}/packaging/debian)

# Manual pages, changelogs and, in the Debian package, documents over 4 kB are kept compressed;
# -n leaves the time out, so the file is the same from build to build.
function(kavren_gzip source output)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# Installs the POSIX program. Debian's dh_strip also drops the .comment and .note sections,
# which only name the tools that built the file; a stripped install (CPack's) does the same.
function(kavren_install_program destination)
  install(TARGETS kavren RUNTIME DESTINATION ${destination} COMPONENT program)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:kavren>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT program)
endfunction()

# A package is the same file from build to build, wherever and whenever it is built, for the
# same SOURCE_DATE_EPOCH: every time it records is that one. Where the caller sets none, CPack's
# project configuration file (below, read each time CPack runs) takes the last commit's time, or,
# where the source tree has no .git, the newest changelog entry's; CPack's archives, dpkg-deb and
# rpmbuild read it from CPack's environment. The archives, whose files CPack takes in the order
# the file system lists them, are packed again in the order of their names.
kavren_changelog_epoch(${debian_files}/changelog changelog_epoch)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kavren_cpack.cmake)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_cpack_time.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch @changelog_epoch@)
  if(EXISTS "@PROJECT_SOURCE_DIR@/.git")
    execute_process(COMMAND git -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND commit_time MATCHES "^[0-9]+$")
      set(epoch ${commit_time})
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
if(CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  set(CPACK_POST_BUILD_SCRIPTS "@CMAKE_BINARY_DIR@/kavren_archive.cmake")
endif()
]] @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_archive.cmake CONTENT [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/repack")
  file(REMOVE_RECURSE "${root}")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${root}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(SORT files)
  foreach(file IN LISTS files)
    if(file MATCHES "/kavren(\\.exe)?$")
      file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  if(package MATCHES "\\.zip$")
    set(format --format=zip)
    set(mode cf)
  else()
    set(format --format=pax)
    set(mode czf)
  endif()
  file(REMOVE "${package}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar ${mode} "${package}" ${format} -- ${files}
                  WORKING_DIRECTORY "${root}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)

if(WIN32)
  # Notepad before Windows 10 shows a file with bare line feeds as one line.
  configure_file(${license} ${CMAKE_BINARY_DIR}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS kavren RUNTIME DESTINATION . COMPONENT program)
  install(FILES ${help_files} ${CMAKE_BINARY_DIR}/LICENSE.TXT DESTINATION . COMPONENT program)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kavren-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "include(\"${CMAKE_BINARY_DIR}/kavren_cpack_time.cmake\")\n")
  include(CPack)
  return()
endif()

if(KAVREN_STATIC)
  # The manual page uncompressed, for `man -l kavren.1` in the unpacked folder.
  kavren_install_program(.)
  # The help files that the usage screen names, with the line ends of this system.
  foreach(help ${help_files})
    get_filename_component(name ${help} NAME)
    configure_file(${help} ${CMAKE_BINARY_DIR}/help/${name} @ONLY NEWLINE_STYLE LF)
    install(FILES ${CMAKE_BINARY_DIR}/help/${name} DESTINATION . COMPONENT program)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kavren.1 ${license} DESTINATION . COMPONENT program)
  # The C library linked in is under the LGPL 2.1, which lets the tarball be passed on with its
  # licence and copyright notices, the means to link the program again (the project's source)
  # and the library's source or a written offer of it: NOTICE names the library's exact version,
  # the Debian package's whose libc.a is linked, and its source package.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a OUTPUT_VARIABLE libc_archive
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${libc_archive}" libc_archive)
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} --search ${libc_archive} OUTPUT_VARIABLE libc_package ERROR_QUIET)
    string(REGEX REPLACE "[:,].*" "" libc_package "${libc_package}")
  endif()
  set(libc_copyright /usr/share/doc/${libc_package}/copyright)
  set(lgpl /usr/share/common-licenses/LGPL-2.1)
  if(NOT libc_package OR NOT EXISTS ${libc_copyright} OR NOT EXISTS ${lgpl})
    message(FATAL_ERROR "The static tarball carries the C library's licence (${lgpl}) and the copyright file "
                        "of the Debian package that holds ${libc_archive}, which this system lacks.")
  endif()
  execute_process(COMMAND ${DPKG_QUERY} --show "--showformat=\${Version} \${source:Package} \${source:Version}"
                          ${libc_package}
                  OUTPUT_VARIABLE libc_versions COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE " " ";" libc_versions "${libc_versions}")
  list(GET libc_versions 0 libc_version)
  list(GET libc_versions 1 libc_source)
  list(GET libc_versions 2 libc_source_version)
  string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" libc_upstream_version "${libc_version}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/static/NOTICE.in ${CMAKE_BINARY_DIR}/NOTICE @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/NOTICE DESTINATION . COMPONENT program)
  install(FILES ${lgpl} ${libc_copyright} DESTINATION glibc COMPONENT program)
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME kavren-${PROJECT_VERSION}-${system})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "include(\"${CMAKE_BINARY_DIR}/kavren_cpack_time.cmake\")\n")
  include(CPack)
  return()
endif()

set(man_page ${CMAKE_BINARY_DIR}/kavren.1.gz)
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
kavren_gzip(${PROJECT_SOURCE_DIR}/docs/kavren.1 ${man_page})
kavren_gzip(${debian_files}/changelog ${changelog})

# The help files keep CR LF for Windows' editors in the ZIP; installed on POSIX they take the
# line ends of this system. Debian's policy (12.3) has documents over 4 kB compressed, as both are.
set(posix_help_files "")
set(compressed_help_files "")
foreach(help ${help_files})
  get_filename_component(name ${help} NAME)
  configure_file(${help} ${CMAKE_BINARY_DIR}/help/${name} @ONLY NEWLINE_STYLE LF)
  list(APPEND posix_help_files ${CMAKE_BINARY_DIR}/help/${name})
  kavren_gzip(${CMAKE_BINARY_DIR}/help/${name} ${CMAKE_BINARY_DIR}/help/${name}.gz)
  list(APPEND compressed_help_files ${CMAKE_BINARY_DIR}/help/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${man_page} ${changelog} ${compressed_help_files})

kavren_install_program(${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${posix_help_files} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT help)
install(FILES ${license} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
# The removal of what `cmake --install` put in place, by this build's own copies.
configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
# Debian keeps the licence in the copyright file, not beside it, and a package whose version
# has no Debian revision is a native one, whose changelog is changelog.gz.
install(FILES ${debian_files}/copyright ${changelog} ${compressed_help_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian_files}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kavren COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${license} DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/kavren COMPONENT rpm EXCLUDE_FROM_ALL)

# Which components each generator packs, and how it strips, read when CPack runs it. CPack's
# debug packages split the debug information off the program themselves and must not find it
# stripped already, so CPACK_STRIP_FILES is off for those two. The Debian package's program then
# loses its .comment and .note sections as dh_strip takes them, before the split; rpmbuild's
# brp-strip-comment-note does that for the RPM. A program built without debug information
# (CXXFLAGS without -g, or with -g0) has no debug package, which would hold its symbol table
# alone: the program itself, read when CPack runs, says whether it has a .debug_info section.
#
# CPack 3.25 writes the .ddeb's md5sums with the staging folder's absolute paths, and the debug
# file executable; the .ddeb is packed again with dpkg-deb after it is made, as dh_strip and
# dh_builddeb make one: the file 0644, the md5sums of the package's own paths, and the
# documentation folder a link to the program's, whose copyright and changelog it depends on.
# The .deb is packed again too, since CPack gives the members of its ar archive the modes that
# the umask left them; dpkg-deb gives them fixed ones, and the files SOURCE_DATE_EPOCH's time.
find_program(DPKG_DEB dpkg-deb)
if(keep_symbols OR NOT DPKG_DEB)
  set(deb_debug_package OFF)
else()
  set(deb_debug_package ON)
endif()
if(keep_symbols OR NOT KAVREN_RPM_DEBUG_SOURCES)
  set(rpm_debug_package OFF)
else()
  set(rpm_debug_package ON)
endif()
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
include("@CMAKE_BINARY_DIR@/kavren_cpack_time.cmake")
execute_process(COMMAND "@CMAKE_READELF@" -S --wide "@CMAKE_BINARY_DIR@/kavren" OUTPUT_VARIABLE sections ERROR_QUIET)
if(sections MATCHES " \\.debug_info ")
  set(debug_information ON)
else()
  set(debug_information OFF)
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;debian;/")
  set(debug_package @deb_debug_package@)
  if(debug_package AND debug_information)
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_PRE_BUILD_SCRIPTS "@CMAKE_BINARY_DIR@/kavren_strip_notes.cmake")
  endif()
  if(NOT "@DPKG_DEB@" STREQUAL "")
    set(CPACK_POST_BUILD_SCRIPTS "@CMAKE_BINARY_DIR@/kavren_deb.cmake")
  endif()
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;help;/;@CMAKE_BINARY_DIR@;kavren;rpm;/")
  set(debug_package @rpm_debug_package@)
  if(debug_package AND debug_information)
    set(CPACK_RPM_DEBUGINFO_PACKAGE ON)
    set(CPACK_STRIP_FILES OFF)
    # The project's spec template makes its debug package by this.
    set(KAVREN_RPM_DEBUGINFO 1)
  else()
    set(CPACK_RPM_DEBUGINFO_PACKAGE OFF)
    set(KAVREN_RPM_DEBUGINFO 0)
  endif()
endif()
]] @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_strip_notes.cmake CONTENT [[
execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
                "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/kavren"
                COMMAND_ERROR_IS_FATAL ANY)
]] @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_deb.cmake CONTENT [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/repack")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "@DPKG_DEB@" --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(package MATCHES "\\.ddeb$")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
    set(sums "")
    foreach(file IN LISTS files)
      file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 "${root}/${file}" sum)
      string(APPEND sums "${sum}  ${file}
")
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK @CPACK_PACKAGE_NAME@ "${root}/usr/share/doc/@CPACK_PACKAGE_NAME@-dbgsym" SYMBOLIC)
  endif()
  # The modes as the package gives them, whatever the umask of this build left the extracted
  # folders and the control files with: the programs 0755, every other file 0644.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${root}/${entry}")
      continue()
    elseif(IS_DIRECTORY "${root}/${entry}" OR entry MATCHES "^usr/bin/")
      file(CHMOD "${root}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${root}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  execute_process(COMMAND "@DPKG_DEB@" --root-owner-group --build "${root}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program needs, as dpkg-shlibdeps (dpkg-dev) finds them; the C library is
# all it needs, so without the tool that is named directly.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()

# The RPM, with rpmbuild (Debian's rpm package); rpm finds the libraries the program needs.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
# Release 1%{?dist}: the distribution's tag, such as .fc41, where its rpm defines one.
set(CPACK_RPM_PACKAGE_RELEASE_DIST ON)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
# RPM summaries start with a capital letter.
set(CPACK_RPM_PACKAGE_SUMMARY "Split a file into numbered parts that rebuild it by concatenation")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Both switches: CPack makes the package relocatable when either is on.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
# The build file is the project's (packaging/rpm/kavren.spec.in), for the debug package's
# "debuginfo(build-id) = ..." that CPack's own leaves out. It is made from one CMake's template,
# whose inner names it uses; with another CMake, CPack's own is used, and the debug package
# provides no build ID. The packager and the vendor are the distribution's to name, and a
# package built here names neither.
set(rpm_spec_template ${PROJECT_SOURCE_DIR}/packaging/rpm/kavren.spec.in)
file(STRINGS ${rpm_spec_template} template_of REGEX "^# cpackrpm-sha256 ")
string(REGEX REPLACE "^# cpackrpm-sha256 ([0-9a-f]+).*" "\\1" template_of "${template_of}")
file(SHA256 ${CMAKE_ROOT}/Modules/Internal/CPack/CPackRPM.cmake cpack_rpm)
if(cpack_rpm STREQUAL template_of)
  set(CPACK_RPM_USER_BINARY_SPECFILE ${rpm_spec_template})
else()
  message(WARNING "${rpm_spec_template} was made for another CMake's CPackRPM.cmake than "
                  "${CMAKE_ROOT}/Modules/Internal/CPack/CPackRPM.cmake: the RPM is built with CPack's own "
                  "build file, and its debug package provides no debuginfo(build-id).")
endif()
# Every time the RPM records is SOURCE_DATE_EPOCH's, its build host a fixed name.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
if(keep_symbols)
  # rpmbuild strips the program itself after the install (brp-strip, brp-strip-comment-note in
  # %__os_install_post), with %__strip.
  string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "\n%define __strip /bin/true")
elseif(rpm_debug_package)
  # The sources the debug information names, which debugedit moves into the debug package below
  # /usr/src/debug/kavren-VERSION/src_0 (hardening.cmake).
  set(CPACK_BUILD_SOURCE_DIRS "${KAVREN_SOURCE_LINK}")
  set(CPACK_RPM_BUILD_SOURCE_DIRS_PREFIX /usr/src/debug/kavren-${PROJECT_VERSION})
endif()
# The history is Debian's changelog, written once, in rpm's form.
include(${CMAKE_CURRENT_LIST_DIR}/rpm_changelog.cmake)
kavren_rpm_changelog(${debian_files}/changelog ${CPACK_RPM_PACKAGE_RELEASE} ${CMAKE_BINARY_DIR}/rpm_changelog)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm_changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/kavren/LICENSE")
# CPack stages the components after the first with folders of the umask's modes.
set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# These folders belong to the system's own packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
include(CPack)
