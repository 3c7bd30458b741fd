# Signs one Windows program in place with Authenticode, by osslsigncode:
#   cmake -DFILE=PROGRAM.exe -DCERTIFICATE=CERT.pem -DKEY=KEY.pem
#         [-DOSSLSIGNCODE=osslsigncode] [-DTIME=UNIX_TIME] -P sign-windows.cmake
# The build signs cellgarth2.exe with it as it is installed for packing, and
# makensis the uninstaller (!uninstfinalize), and CPack the installer once it
# is made (cmake/sign-installer.cmake).
# The key is PEM without a passphrase, as nothing asks for one while makensis
# runs. The digest is SHA-256. No time stamp server is asked, as none may be
# reachable where a release is built: the signature states its signing time,
# TIME, else SOURCE_DATE_EPOCH, the time every package stores. An RSA
# signature (PKCS#1 v1.5) holds no random bytes, so the same program, key
# and time give the same signed bytes.
foreach(name FILE CERTIFICATE KEY)
  if(NOT ${name})
    message(FATAL_ERROR "sign-windows.cmake needs -D${name}=")
  endif()
endforeach()
if(NOT OSSLSIGNCODE)
  set(OSSLSIGNCODE osslsigncode)
endif()
if(NOT DEFINED TIME)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(FATAL_ERROR "sign-windows.cmake needs -DTIME= or SOURCE_DATE_EPOCH for the signing time")
  endif()
  set(TIME $ENV{SOURCE_DATE_EPOCH})
endif()
# osslsigncode writes a new file; it replaces the program once it is whole.
set(signed "${FILE}.signed")
execute_process(COMMAND "${OSSLSIGNCODE}" sign -certs "${CERTIFICATE}" -key "${KEY}" -h sha256 -time "${TIME}"
                        -in "${FILE}" -out "${signed}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "osslsigncode could not sign ${FILE} (status ${status}):\n${output}")
endif()
file(RENAME "${signed}" "${FILE}")
