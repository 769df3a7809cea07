# Run by CTest (see KorvaneSuiteTests.cmake): lists the program's suites when
# the program or its settings are newer than the last list, and adds one test
# for each; a suite of more than eight cases is split into parts of eight or
# fewer, so that no suite runs alone on a machine of many cores for long.
set(KORVANE_SUITE_PART_CASES 8)

# The larger a part, the sooner CTest starts it (its cost), so that no long
# part is left to run alone at the end of a first run.
function(korvane_add_suite_tests suite cases)
  list(LENGTH cases count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR parts "(${count} + ${KORVANE_SUITE_PART_CASES} - 1) / ${KORVANE_SUITE_PART_CASES}")
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    if(parts EQUAL 1)
      set(name "${suite}")
      set(filter "${suite}.*")
      set(size ${count})
    else()
      math(EXPR number "${part} + 1")
      set(name "${suite} (${number}/${parts})")
      math(EXPR first "${part} * ${KORVANE_SUITE_PART_CASES}")
      list(SUBLIST cases ${first} ${KORVANE_SUITE_PART_CASES} chosen)
      list(LENGTH chosen size)
      list(TRANSFORM chosen PREPEND "${suite}.")
      list(JOIN chosen ":" filter)
    endif()
    math(EXPR timeout "${size} * ${KORVANE_SUITES_TIMEOUT_PER_CASE}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${KORVANE_SUITES_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KORVANE_SUITES_DIRECTORY}]==] "
      "TIMEOUT ${timeout} COST ${size} ENVIRONMENT [==[${KORVANE_SUITES_ENVIRONMENT}]==])\n")
  endforeach()
  set(script "${script}" PARENT_SCOPE)
endfunction()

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
  set(suite "")
  set(cases "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ #]+)")
      list(APPEND cases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
      korvane_add_suite_tests("${suite}" "${cases}")
      set(suite "${CMAKE_MATCH_1}")
      set(cases "")
    endif()
  endforeach()
  korvane_add_suite_tests("${suite}" "${cases}")
  file(WRITE "${KORVANE_SUITES_FILE}" "${script}")
endif()
include("${KORVANE_SUITES_FILE}")
