target_sources(zr80core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/report_html.cpp)
