# 32-bit ARM Linux with hardware floating point (Debian's armhf, ARMv7: a Raspberry Pi 2 or later
# on 32-bit Raspberry Pi OS), statically linked, tests under qemu-arm-static (see
# linux-cross.cmake).
#   cmake -S . -B build/cross/arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
set(KORVEN_CROSS_CPU arm)
set(KORVEN_CROSS_TRIPLE arm-linux-gnueabihf)
# 64-bit file offsets and times on a 32-bit system: a log past 2 GiB, a file of a large inode
# number (which a 32-bit stat refuses) and dates past 2038.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
