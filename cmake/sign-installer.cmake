# Run by CPack after it has made the NSIS installer, where the Windows
# build has a certificate (CPACK_POST_BUILD_SCRIPTS): signs the installer in
# place with cmake/sign-windows.cmake, whose arguments but the file the
# package's configuration gives in CELLGARTH_WINDOWS_SIGN, at the time every
# file stored has (SOURCE_DATE_EPOCH).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "-setup\\.exe$")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DFILE=${package}" ${CELLGARTH_WINDOWS_SIGN} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
