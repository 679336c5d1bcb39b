# Install rules and packaging: `cmake --install BUILD` puts the program in bin/, its manual page
# (gzipped) in share/man/man1/ and the licence, changelog and examples in share/doc/korven/;
# `cpack -G DEB` (run in the build folder) makes a Debian package of the same files, for the
# target's architecture in a cross build. On Windows the install is the folder a sysop unzips:
# korven.exe, the README, the LICENSE and examples\ with a scheduled task that runs korven
# nightly; `cpack` makes its ZIP, with these at the top, so that unzipping it to C:\korven gives
# C:\korven\korven.exe.
include(GNUInstallDirs)

# The package's Maintainer and the signature of its changelog.
set(KORVEN_MAINTAINER "Seed b9f715d2 maintainers <maintainers@users.noreply.c-seed-b9f715d2.example>"
    CACHE STRING "The Maintainer line of the packages: Name <address>")

set(korven_examples ${CMAKE_SOURCE_DIR}/examples/KORVEN.CFG ${CMAKE_SOURCE_DIR}/examples/KORVEN.COL
                    ${CMAKE_SOURCE_DIR}/examples/CALLERS.LOG)
if(WIN32)
  install(TARGETS korven RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${korven_examples} ${CMAKE_SOURCE_DIR}/examples/windows/korven-task.cmd
          DESTINATION examples)
else()
  install(TARGETS korven RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The page shows the version of project(), as --version does. Debian's pages and changelogs
  # are gzipped without a time stamp, so that a rebuild gives the same bytes.
  configure_file(${CMAKE_SOURCE_DIR}/doc/korven.1.in ${CMAKE_BINARY_DIR}/korven.1 @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog
                 @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/copyright
                 @ONLY)
  foreach(file korven.1 changelog)
    execute_process(COMMAND gzip -9nc ${file} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                    OUTPUT_FILE ${CMAKE_BINARY_DIR}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(korven_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/korven)
  install(FILES ${CMAKE_BINARY_DIR}/korven.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${korven_doc})
  install(FILES ${korven_examples} DESTINATION ${korven_doc}/examples)
  if(CMAKE_CROSSCOMPILING)  # see cross.cmake
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME korven)
  endif()
endif()

set(CPACK_PACKAGE_NAME korven)
set(CPACK_PACKAGE_VENDOR "korven maintainers")
set(CPACK_PACKAGE_CONTACT "${KORVEN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time-usage bulletins from a BBS callers log")
set(CPACK_PACKAGE_DESCRIPTION
    "korven reads the callers log of a bulletin-board system, counts the callers
of each hour of the day and writes the result as a bar chart in up to three
bulletins: an ANSI file, a plain text file and a RIPscrip scene. It is a batch
program for the board's operator, run by hand or from cron.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)  # the ZIP holds the folder a sysop unzips, no /usr
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # cpack would name the build machine's architecture. A cross build is statically linked, so
  # it depends on no package.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL arm)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})  # s390x, ppc64el, riscv64
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends on libc6: the C++ runtime is linked in
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_checks.cmake)
include(CPack)
