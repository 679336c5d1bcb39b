# s390x Linux, statically linked, tests under qemu-s390x-static (see linux-cross.cmake).
#   cmake -S . -B build/cross/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(KORVEN_CROSS_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
