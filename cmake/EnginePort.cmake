# The page always connects to the engine's fixed port on the loopback, so two tests that serve or
# use it would take each other's engine. Each such test runs in a network of its own where the
# system lets this user make one (a network namespace with only its loopback up): they then run
# side by side, and beside other checkouts' runs on the same machine. Elsewhere they run one at a
# time.
#
#   add_test(NAME <test> COMMAND ${VD_ON_ENGINE_PORT} <command>...)
#   vd_on_engine_port(<test>...)

execute_process(COMMAND unshare -n ip link set lo up RESULT_VARIABLE status
  OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  set(VD_ON_ENGINE_PORT bash ${CMAKE_SOURCE_DIR}/tests/network_of_its_own.sh)
else()
  set(VD_ON_ENGINE_PORT)
  message(STATUS "No network namespace for this user: the tests on the engine's port run one at "
    "a time")
endif()

function(vd_on_engine_port)
  if(NOT VD_ON_ENGINE_PORT)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK port8766)
  endif()
endfunction()
