# A test's limit is ten times the most it takes alone, as measured and written in
# tests/times_alone.txt, the one place those times are kept. A busy machine (the suite's own
# parallel cases, a build beside it) stretches a case several times over; ten times leaves room
# for that and still ends a case that hangs within ten minutes.
#
# The rule, for every case:
#   limit = 10 x its time alone, taken in whole seconds rounded up (so 10 s at the least).
# A case must take at most 60 s alone, so that no limit passes 600 s: one that takes longer is
# to be split; until it is, configuring warns and its limit is cut to 600 s.
#
# Adding a case:
#   1. add_test(NAME <name> ...) and then vd_time_alone(<name>); for a GoogleTest executable,
#      vd_discover_tests(<target> ...) in place of gtest_discover_tests(<target> ...).
#   2. Give it a first line in tests/times_alone.txt, "<name> <seconds> <date> <load> <cores>"
#      ("<target>/*" for an executable), with a generous guess of its time: 60 leaves it the most
#      room. Configure and build.
#   3. Measure it alone, which rewrites its line: node scripts/measure_times_alone.mjs -R '<regex>'
#      Run without a selection, the script measures every test again (on a quiet machine, please:
#      the load is written beside each figure).
# Configuring stops on a test whose name has no line in the file, and on a test or a suite of
# discovered cases that was given no limit at all; it warns of a line that no test reads.

set(VD_TIMES_ALONE_FILE ${CMAKE_SOURCE_DIR}/tests/times_alone.txt)
set(VD_LONGEST_TIME_ALONE 60)

# Reads the file once: one global property per name, holding its seconds alone.
function(vd_read_times_alone)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VD_TIMES_ALONE_FILE})
  file(STRINGS ${VD_TIMES_ALONE_FILE} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([0-9]+(\\.[0-9]+)?)[ \t]+[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9][ \t]+[0-9.]+[ \t]+[0-9]+[ \t]*$")
      message(FATAL_ERROR "${VD_TIMES_ALONE_FILE}:${number}: not \"<name> <seconds> <date> <load> <cores>\"")
    endif()
    set(name ${CMAKE_MATCH_1})
    get_property(known GLOBAL PROPERTY VD_TIME_ALONE_${name} SET)
    if(known)
      message(FATAL_ERROR "${VD_TIMES_ALONE_FILE}:${number}: ${name} is given twice")
    endif()
    set_property(GLOBAL PROPERTY VD_TIME_ALONE_${name} ${CMAKE_MATCH_2})
    set_property(GLOBAL APPEND PROPERTY VD_TIMES_ALONE_NAMES ${name})
  endforeach()
endfunction()

# vd_limit_of(<name> <variable>): sets <variable> to the limit of the case or suite
# written as <name> in the file.
function(vd_limit_of name variable)
  get_property(known GLOBAL PROPERTY VD_TIME_ALONE_${name} SET)
  get_property(seconds GLOBAL PROPERTY VD_TIME_ALONE_${name})
  set_property(GLOBAL APPEND PROPERTY VD_TIMES_ALONE_READ ${name})
  if(NOT known)
    message(FATAL_ERROR "${name} has no time alone in ${VD_TIMES_ALONE_FILE}: give it a first "
      "line there, then measure it (see cmake/TimeAlone.cmake)")
  endif()
  string(REGEX REPLACE "\\..*" "" whole "${seconds}")
  if(NOT seconds STREQUAL whole AND NOT seconds MATCHES "\\.0*$")
    math(EXPR whole "${whole} + 1")
  endif()
  if(whole LESS 1)
    set(whole 1)
  endif()
  if(whole GREATER VD_LONGEST_TIME_ALONE)
    message(WARNING "${name} takes ${seconds} s alone, more than ${VD_LONGEST_TIME_ALONE} s: "
      "split it. Its limit is cut to ten times ${VD_LONGEST_TIME_ALONE} s meanwhile.")
    set(whole ${VD_LONGEST_TIME_ALONE})
  endif()
  math(EXPR limit "${whole} * 10")
  set(${variable} ${limit} PARENT_SCOPE)
endfunction()

# vd_time_alone(<test>...): gives each test the limit its own line in the file sets.
function(vd_time_alone)
  if(ARGV0 MATCHES "^[0-9]+$")
    message(FATAL_ERROR "vd_time_alone(${ARGV}): times alone are no longer stated here; write "
      "the measured time of ${ARGN} in ${VD_TIMES_ALONE_FILE} and call vd_time_alone(${ARGN})")
  endif()
  foreach(test IN LISTS ARGN)
    vd_limit_of(${test} limit)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
    set_property(GLOBAL APPEND PROPERTY VD_LIMITED_TESTS ${test})
  endforeach()
endfunction()

# vd_discover_tests(<target> <gtest_discover_tests arguments>...): discovers the executable's
# cases as gtest_discover_tests does, each with the limit of the line "<target>/*": their names
# are only known once the executable is built, so the line holds the most any of them takes.
function(vd_discover_tests target)
  vd_limit_of(${target}/* limit)
  set(arguments ${ARGN})
  if(TIMEOUT IN_LIST arguments)
    message(FATAL_ERROR "vd_discover_tests(${target}): its limit comes from its line in "
      "${VD_TIMES_ALONE_FILE}, not from its properties")
  endif()
  list(FIND arguments PROPERTIES at)
  if(at EQUAL -1)
    list(APPEND arguments PROPERTIES TIMEOUT ${limit})
  else()
    math(EXPR at "${at} + 1")
    list(INSERT arguments ${at} TIMEOUT ${limit})
  endif()
  gtest_discover_tests(${target} ${arguments})
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(GET includes -1 discovered)
  set_property(GLOBAL APPEND PROPERTY VD_LIMITED_TESTS ${discovered})
endfunction()

# Once every folder is read: each test, and each file of discovered cases, was given its limit;
# a line no test read is named, as its test may be gone or renamed (or not built here).
function(vd_check_every_test_limited)
  get_property(names GLOBAL PROPERTY VD_TIMES_ALONE_NAMES)
  get_property(read GLOBAL PROPERTY VD_TIMES_ALONE_READ)
  if(read)
    list(REMOVE_ITEM names ${read})
  endif()
  if(names)
    list(JOIN names " " names)
    message(WARNING "lines of ${VD_TIMES_ALONE_FILE} that no test here reads: ${names}")
  endif()
  get_property(limited GLOBAL PROPERTY VD_LIMITED_TESTS)
  set(unlimited)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    get_property(includes DIRECTORY ${folder} PROPERTY TEST_INCLUDE_FILES)
    foreach(test IN LISTS tests includes)
      if(NOT test IN_LIST limited)
        list(APPEND unlimited ${test})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  if(unlimited)
    list(JOIN unlimited "\n  " unlimited)
    message(FATAL_ERROR "tests with no limit: give each one with vd_time_alone() or "
      "vd_discover_tests() (see cmake/TimeAlone.cmake):\n  ${unlimited}")
  endif()
endfunction()

vd_read_times_alone()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vd_check_every_test_limited)
