# A test program registered with CTest as one test per group of small
# GoogleTest suites, or per part of a large one (see KorvaneAddSuiteTests.cmake),
# rather than one per case: the program starts once for each. The suites are
# listed when CTest runs, as gtest_discover_tests does in its PRE_TEST mode, so
# a rebuilt program is listed again. The suites named after ALONE each run in a
# process of their own, for cases that leave the process unfit for more.
# Each test runs under the WATCHDOG launcher (see tools/test-watchdog), given
# the test's time limit; CTest's own timeout comes BACKSTOP seconds later.
#
#   korvane_suite_tests(<program> TIMEOUT_PER_CASE <seconds> ENVIRONMENT <list>
#                       WATCHDOG <launcher> BACKSTOP <seconds> [ALONE <suite>...])
function(korvane_suite_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT_PER_CASE;WATCHDOG;BACKSTOP" "ENVIRONMENT;ALONE")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_include.cmake")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KORVANE_SUITES_PROGRAM [==[$<TARGET_FILE:${program}>]==])
set(KORVANE_SUITES_FILE [==[${suites_file}]==])
set(KORVANE_SUITES_INCLUDE_FILE [==[${include_file}]==])
set(KORVANE_SUITES_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KORVANE_SUITES_TIMEOUT_PER_CASE ${arg_TIMEOUT_PER_CASE})
set(KORVANE_SUITES_WATCHDOG [==[${arg_WATCHDOG}]==])
set(KORVANE_SUITES_BACKSTOP ${arg_BACKSTOP})
set(KORVANE_SUITES_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(KORVANE_SUITES_ALONE [==[${arg_ALONE}]==])
include([==[${KORVANE_SUITE_TESTS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(KORVANE_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KorvaneAddSuiteTests.cmake")
