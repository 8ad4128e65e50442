target_sources(zr80core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/finding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_check.cpp
)
