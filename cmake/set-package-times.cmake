# Run by CPack after it has staged the files and before it packs them: every
# staged file and directory takes the time SOURCE_DATE_EPOCH, so that neither
# the checkout's nor the build's clock reaches the package.
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch --no-dereference
                        "--date=@$ENV{SOURCE_DATE_EPOCH}" {} + RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not set the staged files' times to SOURCE_DATE_EPOCH ($ENV{SOURCE_DATE_EPOCH})")
endif()
