# Read by cpack before it makes a package. A Debian package of a native build names its Depends
# through dpkg-shlibdeps (package dpkg-dev), and cpack finds the binaries to ask it about with
# file: without them cpack stops with a puzzling message or makes a package without Depends.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(korven_file_program file)
  find_program(korven_shlibdeps_program dpkg-shlibdeps)
  if(NOT korven_file_program OR NOT korven_shlibdeps_program)
    message(FATAL_ERROR "cpack -G DEB needs the programs file and dpkg-shlibdeps: "
                        "apt-get install file dpkg-dev")
  endif()
endif()
