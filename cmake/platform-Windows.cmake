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
# GNU ld lays out the import tables (the .idata$ sections, which its linker
# script sorts by input file) in the order of the names of the files they
# come from, and a member of an import library is named by the library's
# path (ld's map shows them so): SDL's import library lies in the checkout and
# mingw-w64's under /usr, so against the import library SDL2.dll's place
# among the imports, and with it the program's bytes, would depend on
# whether the checkout's path sorts before or after /usr. Linked against
# SDL2.dll itself, which ld reads for its exports, SDL's imports come from
# inputs that ld names after the DLL (SDL2_dll_d000000.o and on), the same
# wherever the DLL lies.
get_target_property(sdl_configs SDL2::SDL2 IMPORTED_CONFIGURATIONS)
foreach(config IN LISTS sdl_configs)
  get_target_property(sdl_dll SDL2::SDL2 IMPORTED_LOCATION_${config})
  set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_IMPLIB_${config} ${sdl_dll})
endforeach()
# The linker stamps no build time into the PE header, so that the same
# source gives the same program.
target_link_options(cellgarth2_options INTERFACE LINKER:--no-insert-timestamp)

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

# The program's resources, compiled by windres into cellgarth2.exe: its icon,
# its version and its manifest (data/windows/cellgarth2.rc.in says what each
# holds). The top-level CMakeLists.txt adds CELLGARTH_PROGRAM_SOURCES to the
# program. windres stamps no time, so the program stays reproducible.
enable_language(RC)
set(CELLGARTH_PUBLISHER "The Cellgarth 2 developers")
set(CELLGARTH_FILE_DESCRIPTION "Cellgarth 2")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CELLGARTH_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT CELLGARTH_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line starting \"Copyright \" for the program's version resource")
endif()
# Windows' four-part version, 2.0.0.0 for the project's 2.0.0.
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
list(JOIN version_parts "," CELLGARTH_FILE_VERSION_COMMAS)
list(JOIN version_parts "." CELLGARTH_FILE_VERSION_DOTS)

# The icon, from the same artwork as the Linux icons: their 48 and 256 pixel
# pictures as they are, and the small sizes Windows asks for besides
# (title bar, taskbar, Explorer's lists) scaled down from the 256 pixel one.
# All are stored with 32 bits a pixel, the largest as PNG, as Windows keeps it.
find_program(CELLGARTH_CONVERT NAMES convert REQUIRED)
find_program(CELLGARTH_ICOTOOL NAMES icotool REQUIRED)
set(CELLGARTH_ICON ${PROJECT_BINARY_DIR}/resources/cellgarth2.ico)
set(artwork_48 ${PROJECT_SOURCE_DIR}/data/icons/hicolor/48x48/apps/org.cellgarth.Cellgarth2.png)
set(artwork_256 ${PROJECT_SOURCE_DIR}/data/icons/hicolor/256x256/apps/org.cellgarth.Cellgarth2.png)
set(picture ${PROJECT_BINARY_DIR}/resources/icon)
set(scale_down)
foreach(size 16 24 32)
  list(APPEND scale_down COMMAND ${CELLGARTH_CONVERT} ${artwork_256} -resize ${size}x${size} -strip
                                 PNG32:${picture}-${size}.png)
endforeach()
add_custom_command(OUTPUT ${CELLGARTH_ICON}
  ${scale_down}
  COMMAND ${CELLGARTH_CONVERT} ${artwork_48} -strip PNG32:${picture}-48.png
  COMMAND ${CELLGARTH_CONVERT} ${artwork_256} -strip PNG32:${picture}-256.png
  COMMAND ${CELLGARTH_ICOTOOL} --create --bit-depth=32 --output=${CELLGARTH_ICON} ${picture}-16.png
          ${picture}-24.png ${picture}-32.png ${picture}-48.png --raw=${picture}-256.png
  DEPENDS ${artwork_48} ${artwork_256}
  COMMENT "Making the program's icon, cellgarth2.ico"
  VERBATIM)
# The installer's pictures, from the same artwork: the welcome and finish
# pages' 164 x 314 picture on the left, and the 150 x 57 one in the header
# of the other pages, each the 256 pixel picture scaled to cover it and cut
# to its size about the centre. NSIS takes Windows bitmaps; ImageMagick's
# BMP3 (24 bits a pixel, no colour profile once stripped) stores no time
# and no name, so the same artwork gives the same bytes.
set(CELLGARTH_INSTALLER_WELCOME ${PROJECT_BINARY_DIR}/resources/installer-welcome.bmp)
set(CELLGARTH_INSTALLER_HEADER ${PROJECT_BINARY_DIR}/resources/installer-header.bmp)
add_custom_command(OUTPUT ${CELLGARTH_INSTALLER_WELCOME} ${CELLGARTH_INSTALLER_HEADER}
  COMMAND ${CELLGARTH_CONVERT} ${artwork_256} -resize 314x314 -gravity center -extent 164x314 -alpha off
          -type TrueColor -strip BMP3:${CELLGARTH_INSTALLER_WELCOME}
  COMMAND ${CELLGARTH_CONVERT} ${artwork_256} -resize 150x150 -gravity center -extent 150x57 -alpha off
          -type TrueColor -strip BMP3:${CELLGARTH_INSTALLER_HEADER}
  DEPENDS ${artwork_256}
  COMMENT "Making the installer's pictures"
  VERBATIM)
add_custom_target(cellgarth2_installer_pictures ALL DEPENDS ${CELLGARTH_INSTALLER_WELCOME} ${CELLGARTH_INSTALLER_HEADER})

set(CELLGARTH_MANIFEST ${PROJECT_BINARY_DIR}/resources/cellgarth2.manifest)
configure_file(data/windows/cellgarth2.manifest.in ${CELLGARTH_MANIFEST} @ONLY)
configure_file(data/windows/cellgarth2.rc.in ${PROJECT_BINARY_DIR}/resources/cellgarth2.rc @ONLY)
# windres hands its preprocessor one command through the shell, with the
# include folders and the file's name quoted only in part, which a folder
# name with ( ) ' & or $ breaks. So it runs in the resources folder on the
# .rc by its name alone, with no include folder (the .rc needs only the
# compiler's own headers), and the object it writes is linked into the
# program. A manifest listed as a source would be ignored under MinGW; the
# .rc names it, and windres reads it and the icon when it compiles the .rc.
set(resources ${PROJECT_BINARY_DIR}/resources)
add_custom_command(OUTPUT ${resources}/cellgarth2.res.obj
  COMMAND ${CMAKE_RC_COMPILER} -O coff cellgarth2.rc cellgarth2.res.obj
  WORKING_DIRECTORY ${resources}
  DEPENDS ${resources}/cellgarth2.rc ${CELLGARTH_ICON} ${CELLGARTH_MANIFEST}
  COMMENT "Compiling the program's resources, cellgarth2.rc"
  VERBATIM)
set_source_files_properties(${resources}/cellgarth2.res.obj PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
set(CELLGARTH_PROGRAM_SOURCES ${resources}/cellgarth2.res.obj)

# Installs a text file as name, its lines ended by CR LF.
function(install_windows_text source name)
  file(READ ${source} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/windows-texts/${name} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/windows-texts/${name} DESTINATION .)
endfunction()

# Authenticode signatures, made where both a certificate and its key are
# given (PEM files; the key without a passphrase); otherwise nothing is
# signed. cellgarth2.exe is signed as it is installed, so that the zip and
# the installer both hold the signed program; makensis signs the
# uninstaller before it packs it into the installer (!uninstfinalize), and
# CPack's last step the installer itself (cmake/sign-installer.cmake).
# cmake/sign-windows.cmake signs each.
set(CELLGARTH_WINDOWS_CERTIFICATE "" CACHE FILEPATH
    "The certificate (PEM) that signs the Windows program, its uninstaller and its installer; none signs nothing")
set(CELLGARTH_WINDOWS_KEY "" CACHE FILEPATH "The private key (PEM, no passphrase) of CELLGARTH_WINDOWS_CERTIFICATE")
set(CELLGARTH_WINDOWS_SIGN)
if(CELLGARTH_WINDOWS_CERTIFICATE OR CELLGARTH_WINDOWS_KEY)
  if(NOT CELLGARTH_WINDOWS_CERTIFICATE OR NOT CELLGARTH_WINDOWS_KEY)
    message(FATAL_ERROR "CELLGARTH_WINDOWS_CERTIFICATE and CELLGARTH_WINDOWS_KEY are given together or not at all")
  endif()
  foreach(file IN ITEMS "${CELLGARTH_WINDOWS_CERTIFICATE}" "${CELLGARTH_WINDOWS_KEY}")
    if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
      message(FATAL_ERROR "There is no signing file ${file}: each is a file, named by its absolute path")
    endif()
  endforeach()
  find_program(CELLGARTH_OSSLSIGNCODE NAMES osslsigncode REQUIRED)
  # The arguments of cmake that sign a file, named before them by -DFILE=.
  set(CELLGARTH_WINDOWS_SIGN "-DCERTIFICATE=${CELLGARTH_WINDOWS_CERTIFICATE}" "-DKEY=${CELLGARTH_WINDOWS_KEY}"
      "-DOSSLSIGNCODE=${CELLGARTH_OSSLSIGNCODE}" -P "${PROJECT_SOURCE_DIR}/cmake/sign-windows.cmake")
endif()

# The two packages hold the same files: the program with SDL2.dll beside it,
# both licences and a read-me, all at the top. The zip runs from wherever it
# is unpacked. The installer (CPack's NSIS generator, with makensis) puts
# them into Program Files for every account on the machine, which asks once
# for an administrator's consent and keeps the program where a user's own
# processes cannot alter it; it adds a Start-menu shortcut and an entry in
# Apps & features, and its uninstaller removes all of them. A user without
# an administrator's rights takes the zip.
macro(cellgarth_install)
  get_target_property(SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
  cmake_path(GET SDL2_DLL PARENT_PATH SDL2_BIN)
  cmake_path(GET SDL2_BIN PARENT_PATH SDL2_PREFIX)
  install(TARGETS cellgarth2 RUNTIME DESTINATION .)
  set(CELLGARTH_WINDOWS_SIGN_SHELL)
  if(CELLGARTH_WINDOWS_SIGN)
    # Signed where it is installed (in CPack's staging folder as it packs),
    # at the time the packages store: SOURCE_DATE_EPOCH, which CPack sets,
    # else the changelog's date.
    list(JOIN CELLGARTH_WINDOWS_SIGN "\" \"" sign_arguments)
    string(CONFIGURE [=[
      set(time @CELLGARTH_CHANGELOG_EPOCH@)
      if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(time "$ENV{SOURCE_DATE_EPOCH}")
      endif()
      execute_process(COMMAND "@CMAKE_COMMAND@" "-DTIME=${time}"
                              "-DFILE=$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/cellgarth2.exe" "@sign_arguments@"
                      COMMAND_ERROR_IS_FATAL ANY)
    ]=] sign_program @ONLY)
    install(CODE "${sign_program}")
    # The same command as makensis runs it through the shell, on the file
    # %1, each word in single quotes, so that the shell takes a $, a & or a
    # double quote in the checkout's path as it is; a single quote becomes
    # '"'"', with no backslash, which makensis would turn into a slash. %1
    # is the uninstaller that makensis writes into the temporary folder.
    set(sign_words)
    foreach(word IN ITEMS "${CMAKE_COMMAND}" "-DFILE=%1" ${CELLGARTH_WINDOWS_SIGN})
      string(REPLACE "'" "'\"'\"'" word "${word}")
      list(APPEND sign_words "'${word}'")
    endforeach()
    list(JOIN sign_words " " CELLGARTH_WINDOWS_SIGN_SHELL)
  endif()
  install(FILES ${SDL2_DLL} DESTINATION .)
  # The texts with Windows' CR LF line ends, so that every editor shows them.
  install_windows_text(LICENSE LICENSE.txt)
  install_windows_text(data/windows/README.txt README.txt)
  install_windows_text(${SDL2_PREFIX}/share/licenses/SDL2/LICENSE.txt SDL2-LICENSE.txt)

  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME cellgarth2-${PROJECT_VERSION}-win64)
  # What the installer says of itself and writes is set when CPack runs, in
  # a file of its own, so that NSIS's $ variables and backslashes pass
  # through CMake's quoting only once.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows-package.cmake @ONLY CONTENT [=[
# Read by CPack before it packages (CPACK_PROJECT_CONFIG_FILE).
include("@PROJECT_BINARY_DIR@/reproducible-package.cmake")
if(CPACK_GENERATOR STREQUAL "NSIS")
  # makensis reads its arguments in the locale's character set, and so fails
  # on a path with letters beyond ASCII in the C locale, and matches its
  # commands' names by the locale's case rules, which a Turkish locale's
  # dotless i breaks. It runs in the C locale of UTF-8, whatever the builder's.
  set(ENV{LC_ALL} C.UTF-8)
  set(CPACK_PACKAGE_FILE_NAME "cellgarth2-@PROJECT_VERSION@-win64-setup")
  set(CPACK_PACKAGE_VENDOR "@CELLGARTH_PUBLISHER@")
  set(CPACK_NSIS_PACKAGE_NAME "Cellgarth 2")
  set(CPACK_NSIS_DISPLAY_NAME "Cellgarth 2")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Cellgarth 2")
  # The registry key names no version (CPack's default does), so that each
  # version's installer finds the one installed before and runs its
  # uninstaller first (silently when it is itself run silently).
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Cellgarth 2")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # That uninstaller runs in its own folder, which CPack's .onInit leaves in
  # $3, and cannot remove itself there; when this version goes elsewhere,
  # the old folder would be left with it. (The tests install over a version
  # in another folder.)
  set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "StrCmp $3 \"\" +4
    Delete \"$3\\Uninstall.exe\"
    RMDir \"$3\"
    SetOutPath \"$INSTDIR\"")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_RESOURCE_FILE_LICENSE "@PROJECT_BINARY_DIR@/windows-texts/LICENSE.txt")
  set(CPACK_NSIS_MUI_ICON "@CELLGARTH_ICON@")
  set(CPACK_NSIS_MUI_UNIICON "@CELLGARTH_ICON@")
  # The program's own pictures on the installer's pages. CPack's uninstaller
  # has no welcome or finish page, so it shows the header picture alone; its
  # welcome picture is given for the day it has one. NSIS stores the time
  # of each picture it packs, so it packs copies that take the time
  # SOURCE_DATE_EPOCH (the pictures made stay as make left them).
  set(pictures "@PROJECT_BINARY_DIR@/installer-pictures")
  file(MAKE_DIRECTORY "${pictures}")
  file(COPY_FILE "@CELLGARTH_INSTALLER_WELCOME@" "${pictures}/welcome.bmp")
  file(COPY_FILE "@CELLGARTH_INSTALLER_HEADER@" "${pictures}/header.bmp")
  execute_process(COMMAND touch "--date=@$ENV{SOURCE_DATE_EPOCH}" "${pictures}/welcome.bmp" "${pictures}/header.bmp"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP "${pictures}/welcome.bmp")
  set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP "${pictures}/welcome.bmp")
  set(CPACK_NSIS_MUI_HEADERIMAGE "${pictures}/header.bmp")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "cellgarth2.exe")
  # The installer's own pages are drawn sharp on high-DPI screens.
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # The shortcut takes its icon from the program it starts.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
      "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Cellgarth 2.lnk\" \"$INSTDIR\\cellgarth2.exe\"")
  # The uninstaller removes the shortcut, and then the publisher's registry
  # key, whose only subkey, the installer's own, it has removed before.
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Cellgarth 2.lnk\"
  DeleteRegKey /ifempty SHCTX \"Software\\@CELLGARTH_PUBLISHER@\"")
  # makensis builds a 32-bit installer unless told otherwise, and a 32-bit
  # installer on a 64-bit-only Windows (or Wine) installs nothing. CPack
  # writes NSIS.InstallOptions.ini after the staged files take their time,
  # and NSIS stores the time of every file it packs, so the file takes that
  # time before makensis reads it. The installer's own version resource
  # names what it installs.
  set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  !system 'touch --date=@$ENV{SOURCE_DATE_EPOCH} NSIS.InstallOptions.ini' = 0
  VIProductVersion @CELLGARTH_FILE_VERSION_DOTS@
  VIAddVersionKey /LANG=1033 ProductName \"Cellgarth 2\"
  VIAddVersionKey /LANG=1033 FileDescription \"Cellgarth 2 Setup\"
  VIAddVersionKey /LANG=1033 CompanyName \"@CELLGARTH_PUBLISHER@\"
  VIAddVersionKey /LANG=1033 LegalCopyright \"@CELLGARTH_COPYRIGHT@\"
  VIAddVersionKey /LANG=1033 FileVersion @PROJECT_VERSION@
  VIAddVersionKey /LANG=1033 ProductVersion @PROJECT_VERSION@
  VIAddVersionKey /LANG=1033 OriginalFilename cellgarth2-@PROJECT_VERSION@-win64-setup.exe")
  # With a certificate, makensis signs the uninstaller before it packs it,
  # at the time every file stored has (SOURCE_DATE_EPOCH, which the command
  # inherits); a failed signature fails the installer. The installer is
  # signed once CPack has written it, with no shell between: the path that
  # makensis would give a command for it is the checkout's, which may hold
  # any character.
  set(sign [==[@CELLGARTH_WINDOWS_SIGN_SHELL@]==])
  if(sign)
    string(APPEND CPACK_NSIS_DEFINES "
  !uninstfinalize `${sign}` = 0")
    set(CELLGARTH_WINDOWS_SIGN [==[@CELLGARTH_WINDOWS_SIGN@]==])
    list(APPEND CPACK_POST_BUILD_SCRIPTS "@PROJECT_SOURCE_DIR@/cmake/sign-installer.cmake")
  endif()
endif()
]=])
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/windows-package.cmake)
endmacro()
