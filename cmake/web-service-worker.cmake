# Writes the web site's service worker, SITE/service-worker.js, from
# data/web/service-worker.js: it keeps every other file of SITE, and the
# page's own address, in a cache named after the program's VERSION and a
# digest of those files, so that any change to them makes a new cache.
#   cmake -DSITE=DIR -DVERSION=X.Y.Z -P web-service-worker.cmake
foreach(variable SITE VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "usage: cmake -DSITE=DIR -DVERSION=X.Y.Z -P web-service-worker.cmake")
  endif()
endforeach()

# The site's path is part of the pattern, so its own wildcard characters
# (a folder may be named with * or ?) are matched as themselves.
string(REGEX REPLACE "([[*?])" "[\\1]" site_pattern "${SITE}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SITE}" "${site_pattern}/*")
list(REMOVE_ITEM files service-worker.js)
list(SORT files)
set(digests "")
set(CACHE_FILES "\"./\"")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${digest}  ${file}\n")
  string(APPEND CACHE_FILES ", \"${file}\"")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 16 digest)
set(CACHE_NAME "cellgarth2-${VERSION}-${digest}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../data/web/service-worker.js" "${SITE}/service-worker.js" @ONLY)
