# Cross-building for s390x with Debian's cross toolchain
# (crossbuild-essential-s390x): 64-bit IBM Z, big-endian, which the
# configure refuses; the refusal's test uses this file.
# cmake/debian-cross.cmake says what every architecture's toolchain file
# shares.
set(CELLGARTH_TRIPLET s390x-linux-gnu)
set(CELLGARTH_PROCESSOR s390x)
set(CELLGARTH_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
