# What the Linux cross toolchain files share: Debian's cross compiler for KORVEN_CROSS_CPU (its
# triple KORVEN_CROSS_TRIPLE, CPU-linux-gnu unless the toolchain file names another),
# linked statically, so that qemu-user (qemu-CPU-static) runs the programs and the tests without
# the target's shared libraries, and without its trouble with dynamically linked programs that
# fork. Libraries of the target that are not in the compiler's own folder (/usr/TRIPLE) are found
# through pkg-config: set PKG_CONFIG_LIBDIR and PKG_CONFIG_SYSROOT_DIR to where their Debian
# packages were unpacked (scripts/cross_test.sh does). The build machine's own .pc files are
# never read.
if(NOT DEFINED KORVEN_CROSS_TRIPLE)
  set(KORVEN_CROSS_TRIPLE ${KORVEN_CROSS_CPU}-linux-gnu)
endif()
set(triple ${KORVEN_CROSS_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KORVEN_CROSS_CPU})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{PKG_CONFIG_SYSROOT_DIR})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{PKG_CONFIG_SYSROOT_DIR})
endif()
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(KORVEN_QEMU qemu-${KORVEN_CROSS_CPU}-static DOC "qemu-user for the tests")
if(KORVEN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEN_QEMU})
endif()
