target_sources(zr80core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/slot_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_plan_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_plan_svg.cpp
)
