cmake_minimum_required(VERSION 3.25)

# Runs the layer check over the fixture tree and compares what it reports
# with the faults the fixture holds: an arrow down (base to model), a folder
# reaching a header of a folder it may not use (sim to dev/link.h) and a
# backend folder used from outside (sim to hid/linux). Allowed arrows (a
# single allowed header, a subfolder using its parent, includes without a
# folder) must not be reported.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -DTABLE=${FIXTURE}/layers.txt -P ${SCRIPT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong arrows:\n${all}")
endif()
foreach(expected
    "Includes against the layers (3)"
    "base/a.h includes model/m.h: base/ may use nothing of ours"
    "sim/s.cpp includes dev/link.h: sim/ may use hid, dev/protocol.h"
    "sim/s.cpp includes hid/linux/x.h: sim/ may use hid, dev/protocol.h")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${expected}\" in:\n${all}")
  endif()
endforeach()
