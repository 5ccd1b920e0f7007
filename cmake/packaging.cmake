# Installation and packages. On POSIX the program goes to bin, its manual page to man1 and the
# Windows help files to the documentation folder; the Debian package holds the same. The Win32
# ZIP holds kavren.exe and the help files side by side, as a Windows user unpacks them.
include(GNUInstallDirs)

set(help_files ${PROJECT_SOURCE_DIR}/docs/KAVRN_EN.TXT ${PROJECT_SOURCE_DIR}/docs/KAVRN_IT.TXT)
if(WIN32)
  install(TARGETS kavren RUNTIME DESTINATION .)
  install(FILES ${help_files} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kavren-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Debian keeps manual pages compressed; -n leaves the time out, so the file is the same
  # from build to build.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(man_page ${CMAKE_BINARY_DIR}/kavren.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/docs/kavren.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/kavren.1
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page})
  install(TARGETS kavren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${help_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries the program needs, as dpkg-shlibdeps (dpkg-dev) finds them; the C library
  # is all it needs, so without the tool that is named directly.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  endif()
endif()

set(CPACK_PACKAGE_NAME kavren)
set(CPACK_PACKAGE_VENDOR "KAVREN developers")
set(CPACK_PACKAGE_CONTACT "KAVREN developers <maintainers@kavren.example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kavren.example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a file into numbered parts that rebuild it by concatenation")
set(CPACK_PACKAGE_DESCRIPTION
    "KAVREN copies one file into numbered part files, by a largest part size (with presets for CDs, Zip disks and floppies) or by a number of parts, so that a file too large for one medium can be carried in pieces and rebuilt with cat or COPY /B. It asks before it writes, shows its progress, stops cleanly on Ctrl+C, never overwrites a file, and explains every failure with the system's own words.")
set(CPACK_STRIP_FILES ON)
include(CPack)
