target_sources(zr80core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/config_diff.cpp)
