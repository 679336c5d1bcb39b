# Builds for another system (a toolchain file from this folder): with the tests, GoogleTest is
# built for the target from Debian's sources, and the tests are listed when ctest runs them,
# under the toolchain's emulator (qemu-user, wine), not at build time. Without the tests
# (-DKORVEN_TESTS=OFF) the compiler is all a cross build needs.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

if(NOT WIN32)
  # Linked statically: a target library is taken from its archive only.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
if(NOT KORVEN_TESTS)
  return()
endif()

set(KORVEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources built for the target (Debian package googletest)")
if(NOT EXISTS ${KORVEN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KORVEN_GOOGLETEST_SOURCE}: "
                      "apt-get install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: our warnings (and -Werror) stay off for it.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS -w)

# find_package(GTest) finds the targets GTest::gtest and GTest::gtest_main just defined.
file(WRITE ${CMAKE_BINARY_DIR}/googletest-package/GTestConfig.cmake
     "# GTest::gtest and GTest::gtest_main are built from ${KORVEN_GOOGLETEST_SOURCE}\n")
set(GTest_DIR ${CMAKE_BINARY_DIR}/googletest-package CACHE PATH "" FORCE)

set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
