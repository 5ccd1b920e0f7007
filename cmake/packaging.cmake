# Installation and packages, one layout per system:
# - POSIX: the program in bin, its manual page in man1, the Windows help files and the licence
#   in the documentation folder; the Debian package and the RPM hold the same, each with the
#   licence where its system keeps it.
# - the static Linux build (KAVREN_STATIC): one folder with the program, its manual page and
#   the licence, packed as kavren-VERSION-linux-ARCH.tar.gz for any distribution.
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
# is configured, keeps the symbols in every package, and then there are no debug packages.
include(GNUInstallDirs)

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

if(WIN32)
  # Notepad before Windows 10 shows a file with bare line feeds as one line.
  configure_file(${license} ${CMAKE_BINARY_DIR}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS kavren RUNTIME DESTINATION . COMPONENT program)
  install(FILES ${help_files} ${CMAKE_BINARY_DIR}/LICENSE.TXT DESTINATION . COMPONENT program)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kavren-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" system)
  set(CPACK_PACKAGE_FILE_NAME kavren-${PROJECT_VERSION}-${system})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
# brp-strip-comment-note does that for the RPM.
#
# CPack 3.25 writes the .ddeb's md5sums with the staging folder's absolute paths, and the debug
# file executable; the .ddeb is packed again with dpkg-deb after it is made, as dh_strip and
# dh_builddeb make one: the file 0644, the md5sums of the package's own paths, and the
# documentation folder a link to the program's, whose copyright and changelog it depends on.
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
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kavren_cpack.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;debian;/")
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE @deb_debug_package@)
  if(CPACK_DEBIAN_DEBUGINFO_PACKAGE)
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_PRE_BUILD_SCRIPTS "@CMAKE_BINARY_DIR@/kavren_strip_notes.cmake")
    set(CPACK_POST_BUILD_SCRIPTS "@CMAKE_BINARY_DIR@/kavren_ddeb.cmake")
  endif()
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;help;/;@CMAKE_BINARY_DIR@;kavren;rpm;/")
  set(CPACK_RPM_DEBUGINFO_PACKAGE @rpm_debug_package@)
  if(CPACK_RPM_DEBUGINFO_PACKAGE)
    set(CPACK_STRIP_FILES OFF)
  endif()
endif()
]] @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_strip_notes.cmake CONTENT [[
execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
                "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/kavren"
                COMMAND_ERROR_IS_FATAL ANY)
]] @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kavren_ddeb.cmake CONTENT [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/ddeb")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "@DPKG_DEB@" --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  set(sums "")
  foreach(file IN LISTS files)
    file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${root}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK @CPACK_PACKAGE_NAME@ "${root}/usr/share/doc/@CPACK_PACKAGE_NAME@-dbgsym" SYMBOLIC)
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
set(CPACK_RPM_PACKAGE_GROUP "Applications/File")
# RPM summaries start with a capital letter.
set(CPACK_RPM_PACKAGE_SUMMARY "Split a file into numbered parts that rebuild it by concatenation")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Both switches: CPack makes the package relocatable when either is on.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
# CPack has no variable for the Packager tag, and the RPM build file's extra definitions
# (CPACK_RPM_SPEC_MORE_DEFINE) come after the debug package's header, too late for a %packager
# macro; the tag follows the Vendor line.
set(CPACK_RPM_PACKAGE_VENDOR "${CPACK_PACKAGE_VENDOR}\nPackager:       ${CPACK_PACKAGE_CONTACT}")
if(keep_symbols)
  # rpmbuild strips the program itself after the install (brp-strip, brp-strip-comment-note in
  # %__os_install_post), with %__strip.
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define __strip /bin/true")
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
# These folders belong to the system's own packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
include(CPack)
