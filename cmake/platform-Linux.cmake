# Linux: ELF hardening, and the install rules and Debian package of a
# desktop program. Included by the top-level CMakeLists.txt before the
# targets are made; cellgarth_install() is called after them.

# A 32-bit target (i386, armhf, armel) has glibc's 64-bit time_t only when
# asked for, and glibc grants it only with 64-bit file offsets: with 32 bits,
# time() fails from 2038-01-19 on (src/app/SeedField.cpp stops a build
# without it). It changes the size of types that the program, its tests and
# the test shim pass to one another, so it is set for every target here.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_TIME_BITS=64 _FILE_OFFSET_BITS=64)
endif()

if(CELLGARTH_HARDENING)
  # The OpenSSF compiler-hardening options that GCC 12 and clang 14 have.
  # Fortification needs optimisation, so a Debug build goes without it.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  if(NOT CELLGARTH_SANITIZE)
    # The sanitizers replace the C library's string and memory functions,
    # which the fortified wrappers would bypass.
    target_compile_options(cellgarth2_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
  endif()
  target_compile_options(cellgarth2_options INTERFACE
    -D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection
    $<$<BOOL:${CELLGARTH_X86}>:-fcf-protection=full>)
  target_link_options(cellgarth2_options INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endif()

# The program, its man page, desktop entry, AppStream metadata, icons,
# licence and changelog. The man page and the changelog are installed
# compressed, as Debian ships them; gzip -n keeps the package reproducible.
macro(cellgarth_install)
  include(GNUInstallDirs)
  set(APP_ID org.cellgarth.Cellgarth2)
  set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/cellgarth2)
  foreach(source IN ITEMS cellgarth2.6 debian/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
                       COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/${source} > ${PROJECT_BINARY_DIR}/${name}.gz
                       DEPENDS ${PROJECT_SOURCE_DIR}/data/${source} VERBATIM)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/cellgarth2.6.gz ${PROJECT_BINARY_DIR}/changelog.gz)

  install(TARGETS cellgarth2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/cellgarth2.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES data/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY data/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES data/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${DOC_DIR})

  # A Debian package of the same files, its dependencies worked out from the
  # libraries the program links.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # On SDL 3 (Debian 14's sdl2-compat) the window under GNOME is a native
  # Wayland one, whose title bar the program draws itself through libdecor,
  # and only where a libdecor plugin is installed: libdecor-0-0 merely
  # recommends one, and apt installs the recommendations of new packages
  # alone, so a machine that has libdecor-0-0 without one shows the window
  # with no title bar. The package recommends one: the GTK plugin, Debian
  # 13's and 14's default, or else the cairo one, Debian 12's only plugin;
  # the release's packages, made on Debian 12, install on all three.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-gtk | libdecor-0-plugin-1-cairo")
  # A cross build is packaged for the architecture it was built for, not
  # the builder's; Debian's name for it comes from the target's triplet.
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
endmacro()
