# s390x Linux with Debian's cross compiler (g++-s390x-linux-gnu), linked statically: qemu-user
# (qemu-s390x-static) then runs the programs and the tests without the target's shared
# libraries, and without its trouble with dynamically linked programs that fork.
# Libraries of the target that are not in the compiler's own folder (/usr/s390x-linux-gnu)
# are found through pkg-config: set PKG_CONFIG_LIBDIR and PKG_CONFIG_SYSROOT_DIR to where their
# Debian packages were unpacked (scripts/cross_test.sh does). The build machine's own .pc files
# are never read.
#   cmake -S . -B build/cross/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
if(DEFINED ENV{PKG_CONFIG_SYSROOT_DIR})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{PKG_CONFIG_SYSROOT_DIR})
endif()
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/s390x-linux-gnu/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(KORVEN_QEMU qemu-s390x-static DOC "qemu-user for the tests")
if(KORVEN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEN_QEMU})
endif()
