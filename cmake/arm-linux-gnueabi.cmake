# Cross-building for armel with Debian's cross toolchain
# (crossbuild-essential-armel): 32-bit ARM, ARMv5TE and later, with software
# floating point. cmake/debian-cross.cmake says what every architecture's
# toolchain file shares.
set(CELLGARTH_TRIPLET arm-linux-gnueabi)
set(CELLGARTH_PROCESSOR armv5te)
set(CELLGARTH_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
