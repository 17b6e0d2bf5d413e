# The engine supervisor: launch beside the host, the event task, restarts, the stop at exit.
if(NOT TARGET vd_superviseur)
  add_library(vd_superviseur STATIC ${CMAKE_CURRENT_LIST_DIR}/moteur.cpp)
  target_include_directories(vd_superviseur PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vd_superviseur PUBLIC desk_app desk_process desk_runtime desk_log fmt::fmt)
endif()
