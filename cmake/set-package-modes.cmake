# Run by CPack after it has staged the files and before it packs them: the
# folders that the install made on its way to a file were made with the
# builder's umask (cmake --install asks for 0755, and mkdir takes the umask
# off), so that with umask 027 every one would be 0750. Every staged folder
# is made 0755 and every file 0644, or 0755 where it is executable, as
# Debian's packages hold them, whatever the builder's umask.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not set the modes of the staged files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
