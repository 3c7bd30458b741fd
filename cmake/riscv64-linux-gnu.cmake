# Cross-building for riscv64 with Debian's cross toolchain
# (crossbuild-essential-riscv64, Debian 13 and later): 64-bit RISC-V.
# cmake/debian-cross.cmake says what every architecture's toolchain file
# shares.
set(CELLGARTH_TRIPLET riscv64-linux-gnu)
set(CELLGARTH_PROCESSOR riscv64)
set(CELLGARTH_EMULATOR qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
