# Every folder of src/ is a library of its own. A folder declares itself with
#   zr80_layer(<target> FOLDER <folder> [SOURCES ...] USES <folders>
#              [HEADERS <header> ...] [LINKS ...])
# USES names the folders of ours it may include; the target links their
# libraries (PUBLIC). HEADERS names single headers of other folders it may
# include without linking their folder (constants only). LINKS adds
# libraries of others (PRIVATE). The build
# checks every include of every folder against these declarations before it
# compiles anything (target zr80_layers), so a wrong arrow fails the build
# instead of growing into a cycle.

set_property(GLOBAL PROPERTY ZR80_LAYER_TABLE "")

function(zr80_layer target)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;USES;HEADERS;LINKS" ${ARGN})
  if(L_SOURCES)
    add_library(${target} STATIC ${L_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(used IN LISTS L_USES)
    get_property(used_target GLOBAL PROPERTY "ZR80_LAYER_TARGET_${used}")
    if(NOT used_target)
      message(FATAL_ERROR "${L_FOLDER}: uses ${used}, which is not declared (yet)")
    endif()
    target_link_libraries(${target} ${scope} ${used_target})
  endforeach()
  if(L_SOURCES)
    target_link_libraries(${target} PRIVATE zr80_warnings ${L_LINKS})
    add_dependencies(${target} zr80_layers)
  endif()
  set_property(GLOBAL PROPERTY "ZR80_LAYER_TARGET_${L_FOLDER}" ${target})
  string(REPLACE ";" " " uses "${L_USES};${L_HEADERS}")
  string(STRIP "${uses}" uses)
  set_property(GLOBAL APPEND_STRING PROPERTY ZR80_LAYER_TABLE "${L_FOLDER}: ${uses}\n")
endfunction()

# After the last zr80_layer: writes the table and adds the check.
function(zr80_layer_check)
  get_property(table GLOBAL PROPERTY ZR80_LAYER_TABLE)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${table}")
endfunction()

add_custom_target(zr80_layers
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
          -DTABLE=${CMAKE_BINARY_DIR}/layers.txt -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking the includes against the layers"
  VERBATIM)
