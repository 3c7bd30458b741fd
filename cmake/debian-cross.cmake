# What every cross build for another Linux architecture shares, included by
# that architecture's toolchain file once it has set CELLGARTH_TRIPLET (the
# GNU triplet of Debian's cross compiler), CELLGARTH_MULTIARCH where
# Debian's multiarch folders are named otherwise, CELLGARTH_PROCESSOR and
# CELLGARTH_EMULATOR (the qemu-user program that runs the target's programs
# here, or nothing where this machine runs them itself). The compilers come
# from Debian's crossbuild-essential-ARCH, SDL and GoogleTest from multiarch
# (libsdl2-dev:ARCH, libgtest-dev:ARCH); qemu-user finds the target's loader
# and libraries where multiarch installs them.
if(NOT CELLGARTH_MULTIARCH)
  set(CELLGARTH_MULTIARCH ${CELLGARTH_TRIPLET})
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CELLGARTH_PROCESSOR})
set(CMAKE_C_COMPILER ${CELLGARTH_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CELLGARTH_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CELLGARTH_MULTIARCH})
if(CELLGARTH_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CELLGARTH_EMULATOR})
endif()
