# Checks every #include "folder/..." of the sources against the layer table:
# a folder includes its own headers and those of the folders it may use,
# nothing else. Run as a script:
#   cmake -DSOURCE_DIR=<src> -DTABLE=<file> -P check_layers.cmake
# The table has one line per folder, "folder: used used ...". A file belongs
# to the longest folder of the table its path starts with; so does an include.
# Fails (exit code 1) naming each include that goes where its folder may not.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT TABLE)
  message(FATAL_ERROR "check_layers: SOURCE_DIR and TABLE are required")
endif()

file(STRINGS "${TABLE}" lines)
set(folders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^:]+):(.*)$")
    set(folder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" used)
    separate_arguments(used UNIX_COMMAND "${used}")
    list(APPEND folders "${folder}")
    set("uses_${folder}" "${used}")
  endif()
endforeach()
# Longest folders first, so that hid/linux wins over hid.
list(SORT folders COMPARE STRING ORDER DESCENDING)

# The folder of the table that `path` (relative to SOURCE_DIR) lies in; empty
# when none.
function(owner_of path out)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  owner_of("${file}" from)
  if(from STREQUAL "")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${include}")
    owner_of("${header}" to)
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    # An entry may also name one header of a folder (device/protocol.h).
    set(used "${uses_${from}}")
    if(NOT to IN_LIST used AND NOT header IN_LIST used)
      string(REPLACE ";" ", " allowed "${used}")
      if(allowed STREQUAL "")
        set(allowed "nothing of ours")
      endif()
      list(APPEND faults "  ${file} includes ${header}: ${from}/ may use ${allowed}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n" text "${faults}")
  message("Includes against the layers (${count}):\n${text}")
  message(FATAL_ERROR "a folder includes a folder it may not use")
endif()
