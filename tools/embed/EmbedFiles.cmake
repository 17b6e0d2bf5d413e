# desk_embed_files(OUTPUT <file.cpp> INPUT <folder> FUNCTION <ns::name>
#                  [INCLUDES <header>...] [GLOBAL_SCRIPTS <file>...] [REQUIRE <key>...]
#                  [HINT <text>])
#
# Generates <file.cpp>, the constant table of every file under <folder>, whenever a file there
# changes, appears or disappears (the folder is globbed again at each build), or the generator
# or a global script changes.

function(desk_embed_files)
  cmake_parse_arguments(ARG "" "OUTPUT;INPUT;FUNCTION;HINT" "INCLUDES;GLOBAL_SCRIPTS;REQUIRE" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_INPUT OR NOT ARG_FUNCTION)
    message(FATAL_ERROR "desk_embed_files: OUTPUT, INPUT and FUNCTION are needed")
  endif()

  file(GLOB_RECURSE inputs LIST_DIRECTORIES false CONFIGURE_DEPENDS "${ARG_INPUT}/*")
  list(SORT inputs)
  # The list itself is an input: a removed file must regenerate the table too. Written only
  # when it changes, so that an unchanged folder rebuilds nothing.
  get_filename_component(output_name ${ARG_OUTPUT} NAME)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.inputs)
  string(REPLACE ";" "\n" listing "${inputs}")
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${listing}\n" @ONLY)

  set(arguments --input ${ARG_INPUT} --output ${ARG_OUTPUT} --function ${ARG_FUNCTION})
  foreach(header ${ARG_INCLUDES})
    list(APPEND arguments --include ${header})
  endforeach()
  foreach(script ${ARG_GLOBAL_SCRIPTS})
    list(APPEND arguments --global-script ${script})
  endforeach()
  foreach(key ${ARG_REQUIRE})
    list(APPEND arguments --require ${key})
  endforeach()
  if(ARG_HINT)
    list(APPEND arguments --hint ${ARG_HINT})
  endif()

  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND desk_embed ${arguments}
    DEPENDS desk_embed ${inputs} ${manifest} ${ARG_GLOBAL_SCRIPTS}
    COMMENT "Embedding the files of ${ARG_INPUT}"
    VERBATIM)
endfunction()
