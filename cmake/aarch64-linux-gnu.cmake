# Cross-building for arm64 with Debian's cross toolchain
# (crossbuild-essential-arm64). cmake/debian-cross.cmake says what every
# architecture's toolchain file shares.
set(CELLGARTH_TRIPLET aarch64-linux-gnu)
set(CELLGARTH_PROCESSOR aarch64)
set(CELLGARTH_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
