# Windows, cross-built with mingw-w64: PE hardening, a GUI program that
# needs SDL2.dll and Windows' own libraries alone, and a zip to unpack
# anywhere. Included by the top-level CMakeLists.txt before the targets are
# made; cellgarth_install() is called after them.

# The C++ runtime, libgcc, winpthread and libssp are linked in, so no
# compiler DLL ships.
target_link_options(cellgarth2_options INTERFACE -static)
# GCC for Windows aligns the stack to 16 bytes only (GCC bug 54412), so an
# aligned move of a 32-byte vector kept there could fault; the assembler
# writes every aligned vector move as an unaligned one, which is as fast on
# AVX2 processors.
target_compile_options(cellgarth2_options INTERFACE -Wa,-muse-unaligned-vector-move)
# The linker stamps no build time into the PE header, so that the same
# source gives the same program.
target_link_options(cellgarth2_options INTERFACE LINKER:--no-insert-timestamp)
# GNU ld orders the import table's DLLs by the paths of the import
# libraries they come from (its script sorts .idata by file name), so SDL's,
# linked from where it was built, would make the program's bytes depend on
# the checkout's path. A copy in the build tree is linked instead, which
# CMake names by a path relative to the build.
get_target_property(SDL2_IMPLIB SDL2::SDL2 IMPORTED_IMPLIB_RELEASE)
file(COPY ${SDL2_IMPLIB} DESTINATION ${PROJECT_BINARY_DIR}/sdl-import)
cmake_path(GET SDL2_IMPLIB FILENAME SDL2_IMPLIB_NAME)
set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_IMPLIB_RELEASE ${PROJECT_BINARY_DIR}/sdl-import/${SDL2_IMPLIB_NAME})

if(CELLGARTH_HARDENING)
  # ASLR with high-entropy addresses and DEP; the stack protector and
  # fortification, both of which mingw-w64 implements in GCC's libssp.
  # Left out: -fstack-clash-protection (GCC 12 for Windows fails on it with an
  # internal error), -fcf-protection (Windows' CET needs a linker flag that
  # binutils lacks), and -z relro/now/noexecstack (ELF options; the import
  # table and the stack are covered by DEP here).
  if(NOT CELLGARTH_SANITIZE)
    target_compile_options(cellgarth2_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endif()
  target_compile_options(cellgarth2_options INTERFACE -D_GLIBCXX_ASSERTIONS -fstack-protector-strong)
  target_link_options(cellgarth2_options INTERFACE LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  target_link_libraries(cellgarth2_options INTERFACE ssp)
endif()

# Installs a text file as name, its lines ended by CR LF.
function(install_windows_text source name)
  file(READ ${source} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/windows-texts/${name} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/windows-texts/${name} DESTINATION .)
endfunction()

# The zip: the program with SDL2.dll beside it, both licences and a read-me,
# all at its top, so that it runs from wherever it is unpacked.
macro(cellgarth_install)
  get_target_property(SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
  cmake_path(GET SDL2_DLL PARENT_PATH SDL2_BIN)
  cmake_path(GET SDL2_BIN PARENT_PATH SDL2_PREFIX)
  install(TARGETS cellgarth2 RUNTIME DESTINATION .)
  install(FILES ${SDL2_DLL} DESTINATION .)
  # The texts with Windows' CR LF line ends, so that every editor shows them.
  install_windows_text(LICENSE LICENSE.txt)
  install_windows_text(data/windows/README.txt README.txt)
  install_windows_text(${SDL2_PREFIX}/share/licenses/SDL2/LICENSE.txt SDL2-LICENSE.txt)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME cellgarth2-${PROJECT_VERSION}-win64)
endmacro()
