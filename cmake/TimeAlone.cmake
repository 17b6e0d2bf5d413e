# A test's limit is ten times the most it takes alone on a quiet machine. A busy machine (the
# suite's own parallel cases, a build beside it) stretches a case several times over; ten times
# leaves room for that and still ends a case that hangs.

# vd_limit_for_time_alone(<seconds> <variable>): sets <variable> to the limit for a test that
# takes at most <seconds> alone.
function(vd_limit_for_time_alone seconds variable)
  math(EXPR limit "${seconds} * 10")
  set(${variable} ${limit} PARENT_SCOPE)
endfunction()

# vd_time_alone(<seconds> <test>...): gives each test, which takes at most <seconds> alone, its
# limit.
function(vd_time_alone seconds)
  vd_limit_for_time_alone(${seconds} limit)
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${limit})
endfunction()
