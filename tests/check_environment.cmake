# Fails unless every NAME=VALUE of EXPECTED is in this process's environment:
# run by ctest, it shows what every test runs with.
foreach(setting IN LISTS EXPECTED)
  string(FIND "${setting}" "=" at)
  string(SUBSTRING "${setting}" 0 ${at} variable)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${setting}" ${at} -1 value)
  if(NOT DEFINED ENV{${variable}})
    message(FATAL_ERROR "${variable} is not set (want ${value})")
  elseif(NOT "$ENV{${variable}}" STREQUAL "${value}")
    message(FATAL_ERROR "${variable} is '$ENV{${variable}}' (want '${value}')")
  endif()
  message(STATUS "${variable}=${value}")
endforeach()
