# Cross-building for armhf with Debian's cross toolchain
# (crossbuild-essential-armhf): 32-bit ARM, ARMv7 and later, with hardware
# floating point. cmake/debian-cross.cmake says what every architecture's
# toolchain file shares.
set(CELLGARTH_TRIPLET arm-linux-gnueabihf)
set(CELLGARTH_PROCESSOR armv7-a)
set(CELLGARTH_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
