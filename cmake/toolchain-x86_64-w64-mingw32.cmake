# 64-bit Windows with Debian's mingw-w64 compilers (the posix threads flavour, which std::thread
# and GoogleTest need), linked statically: the .exe needs nothing but the DLLs every Windows has.
# Tests run under wine (wine64), in whatever WINEPREFIX the environment names.
#   cmake -S . -B build/cross/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# pkg-config looks at the target's libraries only, never the build machine's.
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} /usr/x86_64-w64-mingw32/lib/pkgconfig)
endif()

# Debian's /usr/bin/wine is a wrapper that looks for a 32-bit wine first; the 64-bit loader
# itself runs our .exe files directly.
find_program(KORVEN_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "wine loader for the tests")
if(KORVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEN_WINE})
endif()
