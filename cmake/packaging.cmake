# Installation and packages, one layout per system:
# - POSIX: the program in bin, its manual page in man1, the Windows help files and the licence
#   in the documentation folder; the Debian package and the RPM hold the same, each with the
#   licence where its system keeps it.
# - the static Linux build (KAVREN_STATIC): one folder with the program, its manual page and
#   the licence, packed as kavren-VERSION-linux-ARCH.tar.gz for any distribution.
# - Win32: one folder with kavren.exe, the help files and LICENSE.TXT, packed as a ZIP.
#
# On POSIX the install rules come in components: "program" (the program, its manual page, the
# help files) goes everywhere; "license" (LICENSE in the documentation folder) is what
# `cmake --install` adds; the Debian package takes "debian" instead (the licence inside the
# machine-readable copyright file, the changelog), the RPM "rpm" (the licence where rpm's
# %license puts it). The last two are left out of a plain `cmake --install`.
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
# Stripped, as Debian's helpers strip a package, unless DEB_BUILD_OPTIONS says nostrip when the
# build is configured.
if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])nostrip([ ,]|$)")
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()

set(help_files ${PROJECT_SOURCE_DIR}/docs/KAVRN_EN.TXT ${PROJECT_SOURCE_DIR}/docs/KAVRN_IT.TXT)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)
set(debian_files ${PROJECT_SOURCE_DIR}/packaging/debian)

# Manual pages and changelogs are kept compressed; -n leaves the time out, so the file is the
# same from build to build.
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
add_custom_target(compressed_docs ALL DEPENDS ${man_page} ${changelog})

# The help files keep CR LF for Windows' editors in the ZIP; installed on POSIX they take the
# line ends of this system.
set(posix_help_files "")
foreach(help ${help_files})
  get_filename_component(name ${help} NAME)
  configure_file(${help} ${CMAKE_BINARY_DIR}/help/${name} @ONLY NEWLINE_STYLE LF)
  list(APPEND posix_help_files ${CMAKE_BINARY_DIR}/help/${name})
endforeach()

kavren_install_program(${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${posix_help_files} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES ${license} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
# Debian keeps the licence in the copyright file, not beside it, and a package whose version
# has no Debian revision is a native one, whose changelog is changelog.gz.
install(FILES ${debian_files}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian_files}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kavren COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${license} DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/kavren COMPONENT rpm EXCLUDE_FROM_ALL)

# Which components each generator packs, read when CPack runs it.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kavren_cpack.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;debian;/")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@CMAKE_BINARY_DIR@;kavren;program;/;@CMAKE_BINARY_DIR@;kavren;rpm;/")
endif()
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
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/File")
# RPM summaries start with a capital letter.
set(CPACK_RPM_PACKAGE_SUMMARY "Split a file into numbered parts that rebuild it by concatenation")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Both switches: CPack makes the package relocatable when either is on.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
# rpmbuild takes the Packager tag from this macro; CPack has no variable of its own for it.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}")
# The history is Debian's changelog, written once, in rpm's form.
include(${CMAKE_CURRENT_LIST_DIR}/rpm_changelog.cmake)
kavren_rpm_changelog(${debian_files}/changelog ${CPACK_RPM_PACKAGE_RELEASE} ${CMAKE_BINARY_DIR}/rpm_changelog)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm_changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/kavren/LICENSE")
# These folders belong to the system's own packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
include(CPack)
