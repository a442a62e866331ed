# Reads every source of one room and fails when it includes a header of a
# room it may not use. Run in script mode by the build:
#   cmake -DROOM=engine -DALLOWED=engine,base -DSOURCE_DIR=... -DSTAMP=...
#         -P CheckRoomIncludes.cmake
# The project's own includes are spelled "room/file.h", so the first path
# part names the room.
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
file(GLOB_RECURSE sources "${SOURCE_DIR}/${ROOM}/*.h" "${SOURCE_DIR}/${ROOM}/*.cpp")
set(failures "")
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" room "${header}")
    if(NOT header MATCHES "/")
      continue()
    endif()
    list(FIND ALLOWED "${room}" found)
    if(found EQUAL -1)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      string(APPEND failures "  ${shown}: \"${header}\" (${ROOM}/ may use: ${ALLOWED})\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes across rooms that are not allowed:\n${failures}")
endif()
file(WRITE "${STAMP}" "")
