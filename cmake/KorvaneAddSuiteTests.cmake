# Run by CTest (see KorvaneSuiteTests.cmake): lists the program's suites when
# the program or its settings are newer than the last list, and adds one test
# for each.
# The larger a suite, the sooner CTest starts it (its cost), so that no long
# suite is left to run alone at the end of a first run.
function(korvane_add_suite_test suite cases)
  if(suite)
    math(EXPR timeout "${cases} * ${KORVANE_SUITES_TIMEOUT_PER_CASE}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${KORVANE_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${KORVANE_SUITES_DIRECTORY}]==] "
      "TIMEOUT ${timeout} COST ${cases} ENVIRONMENT [==[${KORVANE_SUITES_ENVIRONMENT}]==])\n")
    set(script "${script}" PARENT_SCOPE)
  endif()
endfunction()

if(NOT EXISTS "${KORVANE_SUITES_FILE}" OR "${KORVANE_SUITES_PROGRAM}" IS_NEWER_THAN "${KORVANE_SUITES_FILE}"
   OR "${KORVANE_SUITES_INCLUDE_FILE}" IS_NEWER_THAN "${KORVANE_SUITES_FILE}")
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
  # parameter; each of its cases is indented below it.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(cases 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  [^ ]")
      math(EXPR cases "${cases} + 1")
    elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      korvane_add_suite_test("${suite}" ${cases})
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
    endif()
  endforeach()
  korvane_add_suite_test("${suite}" ${cases})
  file(WRITE "${KORVANE_SUITES_FILE}" "${script}")
endif()
include("${KORVANE_SUITES_FILE}")
