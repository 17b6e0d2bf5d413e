include_guard(GLOBAL)
# The first-launch start-at-log-on step.
add_library(vd_demarrage_auto STATIC ${CMAKE_CURRENT_LIST_DIR}/demarrage_auto.cpp)
target_link_libraries(vd_demarrage_auto PUBLIC desk_autostart desk_app desk_log)
