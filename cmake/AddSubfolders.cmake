# vd_add_subfolders(): adds every direct subfolder that has a CMakeLists.txt, in name order.
# Each area of the tree is a folder with its own target, so areas can be added independently.
function(vd_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(dir ${entries})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
