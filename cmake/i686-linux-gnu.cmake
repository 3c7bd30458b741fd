# Cross-building for i386 with Debian's cross toolchain
# (crossbuild-essential-i386): 32-bit x86, i686 and later, whose compiler is
# named for i686 and whose multiarch folders for i386. An x86-64 Linux
# kernel runs its programs itself; elsewhere qemu-user does.
# cmake/debian-cross.cmake says what every architecture's toolchain file
# shares.
set(CELLGARTH_TRIPLET i686-linux-gnu)
set(CELLGARTH_MULTIARCH i386-linux-gnu)
set(CELLGARTH_PROCESSOR i686)
set(CELLGARTH_EMULATOR qemu-i386)
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(CELLGARTH_EMULATOR "")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
