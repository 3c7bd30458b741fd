# Run by CPack after it has made the packages: the zip of CMake 3.25 stores,
# in each member's Unix extra field ("ux", 0x7875: version 1, then a 4-byte
# owner and a 4-byte group), the owner and group of the staged files, that
# is the builder's. Each is set to 0, as for root, in the local and the
# central headers alike, so that who builds the zip does not change it.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND id -g OUTPUT_VARIABLE gid OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(uid EQUAL 0 AND gid EQUAL 0)
  return()
endif()

# A number as the 8 hex digits of its 4 bytes, least significant first.
function(little_endian_hex value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" length)
  while(length LESS 8)
    string(PREPEND hex 0)
    math(EXPR length "${length} + 1")
  endwhile()
  string(TOLOWER "${hex}" hex)
  set(bytes "")
  foreach(at IN ITEMS 6 4 2 0)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    string(APPEND bytes "${byte}")
  endforeach()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
little_endian_hex(${uid} uid_hex)
little_endian_hex(${gid} gid_hex)
# The field's tag, its 11-byte length, version 1, then the owner and group.
set(field "75780b000104${uid_hex}04${gid_hex}")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  file(READ "${package}" content HEX)
  set(skipped 0) # hex digits before content
  set(patched 0)
  while(TRUE)
    string(FIND "${content}" "${field}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR digit "${skipped} + ${at}")
    math(EXPR odd "${digit} % 2")
    if(odd EQUAL 0)
      # The owner starts 6 bytes into the field; the group 5 bytes after it.
      math(EXPR owner_offset "${digit} / 2 + 6")
      execute_process(COMMAND sh -c "printf '\\000\\000\\000\\000\\004\\000\\000\\000\\000' | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none"
                              "${package}" ${owner_offset} COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR patched "${patched} + 1")
    endif()
    math(EXPR next "${at} + 1")
    string(SUBSTRING "${content}" ${next} -1 content)
    math(EXPR skipped "${skipped} + ${next}")
  endwhile()
  if(patched EQUAL 0)
    message(FATAL_ERROR "${package}: no member carries the owner ${uid} and group ${gid} to clear")
  endif()
endforeach()
