# Run by CTest (see KorvaneSuiteTests.cmake): lists the program's suites when
# the program or its settings are newer than the last list, and adds a test for
# each group of them. Consecutive small suites share a process, up to sixteen
# cases in all; a larger suite is split into parts of about equal size, so that
# no long suite runs alone on a machine of many cores for long. Each case of a
# suite named in KORVANE_SUITES_ALONE runs in a process of its own.
set(KORVANE_SUITE_GROUP_CASES 16)

# Appends one test to `script`: the program run on the cases `filter` selects,
# under the watchdog, which ends it at its time limit after printing its
# threads' stacks. The more cases, the sooner CTest starts it (its cost), so
# that no long group is left to run alone at the end of a first run.
macro(korvane_emit_suite_test name filter size)
  math(EXPR emit_limit "${size} * ${KORVANE_SUITES_TIMEOUT_PER_CASE}")
  math(EXPR emit_timeout "${emit_limit} + ${KORVANE_SUITES_BACKSTOP}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${KORVANE_SUITES_WATCHDOG}]==] ${emit_limit} [==[${KORVANE_SUITES_PROGRAM}]==] "
    "[==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KORVANE_SUITES_DIRECTORY}]==] "
    "TIMEOUT ${emit_timeout} COST ${size} ENVIRONMENT [==[${KORVANE_SUITES_ENVIRONMENT}]==])\n")
endmacro()

macro(korvane_close_group)
  if(group_size GREATER 0)
    list(JOIN group_suites ", " group_name)
    list(TRANSFORM group_suites APPEND ".*" OUTPUT_VARIABLE group_patterns)
    list(JOIN group_patterns ":" group_filter)
    korvane_emit_suite_test("${group_name}" "${group_filter}" ${group_size})
  endif()
  set(group_suites "")
  set(group_size 0)
endmacro()

# Takes the suite `suite` with its cases `cases` (a list).
macro(korvane_take_suite suite cases)
  set(take_cases "${cases}")
  list(LENGTH take_cases take_count)
  # CTest reads this without the policies a project sets: no IN_LIST here.
  list(FIND KORVANE_SUITES_ALONE "${suite}" take_alone)
  if(take_count EQUAL 0)
    # The listing's start: no suite yet.
  elseif(take_alone GREATER -1)
    foreach(take_case ${take_cases})
      korvane_emit_suite_test("${suite}.${take_case}" "${suite}.${take_case}" 1)
    endforeach()
  elseif(take_count GREATER KORVANE_SUITE_GROUP_CASES)
    math(EXPR take_parts "(${take_count} + ${KORVANE_SUITE_GROUP_CASES} - 1) / ${KORVANE_SUITE_GROUP_CASES}")
    if(take_parts EQUAL 1)
      korvane_emit_suite_test("${suite}" "${suite}.*" ${take_count})
    else()
      math(EXPR take_last "${take_parts} - 1")
      foreach(take_part RANGE ${take_last})
        math(EXPR take_first "${take_part} * ${take_count} / ${take_parts}")
        math(EXPR take_end "(${take_part} + 1) * ${take_count} / ${take_parts}")
        math(EXPR take_size "${take_end} - ${take_first}")
        math(EXPR take_number "${take_part} + 1")
        list(SUBLIST take_cases ${take_first} ${take_size} take_chosen)
        list(TRANSFORM take_chosen PREPEND "${suite}.")
        list(JOIN take_chosen ":" take_filter)
        korvane_emit_suite_test("${suite} (${take_number}/${take_parts})" "${take_filter}" ${take_size})
      endforeach()
    endif()
  else()
    math(EXPR take_total "${group_size} + ${take_count}")
    if(take_total GREATER KORVANE_SUITE_GROUP_CASES)
      korvane_close_group()
    endif()
    list(APPEND group_suites "${suite}")
    math(EXPR group_size "${group_size} + ${take_count}")
  endif()
endmacro()

if(NOT EXISTS "${KORVANE_SUITES_FILE}" OR "${KORVANE_SUITES_PROGRAM}" IS_NEWER_THAN "${KORVANE_SUITES_FILE}"
   OR "${KORVANE_SUITES_INCLUDE_FILE}" IS_NEWER_THAN "${KORVANE_SUITES_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KORVANE_SUITES_FILE}")
  execute_process(
    COMMAND "${KORVANE_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${KORVANE_SUITES_DIRECTORY}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${KORVANE_SUITES_PROGRAM} (${result}):\n${listing}${errors}")
  endif()
  # A suite's line ends with a dot, perhaps followed by a comment on its type
  # parameter; each of its cases is indented below it, perhaps followed by a
  # comment on its value parameter.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(group_suites "")
  set(group_size 0)
  set(suite "")
  set(cases "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ #]+)")
      list(APPEND cases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      korvane_take_suite("${suite}" "${cases}")
      set(suite "${CMAKE_MATCH_1}")
      set(cases "")
    endif()
  endforeach()
  korvane_take_suite("${suite}" "${cases}")
  korvane_close_group()
  file(WRITE "${KORVANE_SUITES_FILE}" "${script}")
endif()
include("${KORVANE_SUITES_FILE}")
