# Cross-building for ppc64el with Debian's cross toolchain
# (crossbuild-essential-ppc64el): 64-bit little-endian POWER, POWER8 and
# later. cmake/debian-cross.cmake says what every architecture's toolchain
# file shares.
set(CELLGARTH_TRIPLET powerpc64le-linux-gnu)
set(CELLGARTH_PROCESSOR ppc64le)
set(CELLGARTH_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
