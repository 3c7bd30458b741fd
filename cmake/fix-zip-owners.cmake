# Run by CPack after it has made the packages: CPack's archive generator
# stores the builder's user and group ids in every zip member, so that two
# builders' zips would differ. They are set to root's, as a .deb's are.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/zip-owners.py --fix ${package} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
