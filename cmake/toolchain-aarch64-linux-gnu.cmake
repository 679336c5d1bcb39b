# aarch64 Linux, statically linked, tests under qemu-aarch64-static (see linux-cross.cmake).
#   cmake -S . -B build/cross/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(KORVEN_CROSS_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
