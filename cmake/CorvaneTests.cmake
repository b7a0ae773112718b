# One way to register a test suite, so that every suite gets the same treatment: a label that
# ctest -L selects, the time-out that belongs to that label, and the offscreen platform (a
# suite that opens no window is not bothered by it; one that does never needs a display).
#
# corvane_add_test_suite(<name> LABEL <label>
#                        [GTEST [PREFIX <prefix>]]
#                        [SOURCES <file>... [MOC]]
#                        [COMMAND <command> [<arg>...]]
#                        [WORKING_DIRECTORY <dir>]
#                        [ENVIRONMENT <VAR=value>...]
#                        [PROPERTIES <property> <value>...])
#
#   SOURCES   builds <name> as an executable of these files with the project's warnings (and
#             moc, with MOC); the caller links what the suite needs.
#   GTEST     <name> is a GoogleTest executable: each case is a test of its own, named
#             <prefix><Suite>.<case> (the prefix defaults to "<label>."), found when the build
#             runs it.
#   COMMAND   one test named <name> running this command; without COMMAND and GTEST the
#             test runs the executable <name> (a QtTest suite, say).
#   ENVIRONMENT, PROPERTIES  added to every test the call registers.
#
# A label missing from the table below stops the configuration rather than running its
# tests without a time-out.

set(CORVANE_TEST_TIMEOUT_core 60)
set(CORVANE_TEST_TIMEOUT_cli 300)
set(CORVANE_TEST_TIMEOUT_station 120)
set(CORVANE_TEST_TIMEOUT_ui 300)
set(CORVANE_TEST_TIMEOUT_e2e 120)
set(CORVANE_TEST_TIMEOUT_server 300)
set(CORVANE_TEST_TIMEOUT_web 300)
set(CORVANE_TEST_TIMEOUT_package 300)

include(GoogleTest)

function(corvane_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST;MOC" "LABEL;PREFIX;WORKING_DIRECTORY"
                        "SOURCES;COMMAND;ENVIRONMENT;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvane_add_test_suite(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_LABEL)
    message(FATAL_ERROR "corvane_add_test_suite(${name}): no LABEL")
  endif()
  if(NOT DEFINED CORVANE_TEST_TIMEOUT_${arg_LABEL})
    message(FATAL_ERROR "corvane_add_test_suite(${name}): label '${arg_LABEL}' has no time-out; "
                        "add it to cmake/CorvaneTests.cmake")
  endif()
  if(arg_GTEST AND arg_COMMAND)
    message(FATAL_ERROR "corvane_add_test_suite(${name}): GTEST and COMMAND exclude each other")
  endif()
  set(timeout ${CORVANE_TEST_TIMEOUT_${arg_LABEL}})

  if(arg_SOURCES)
    add_executable(${name} ${arg_SOURCES})
    if(arg_MOC)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    target_link_libraries(${name} PRIVATE corvane_warnings)
  endif()

  if(arg_GTEST)
    if(NOT DEFINED arg_PREFIX)
      set(arg_PREFIX "${arg_LABEL}.")
    endif()
    # gtest_discover_tests hands its properties to set_tests_properties in a script of its
    # own, where a list would split; the offscreen platform goes in alone for that reason, and
    # a GoogleTest suite that needs more of the environment sets it in its own main().
    if(arg_ENVIRONMENT)
      message(FATAL_ERROR "corvane_add_test_suite(${name}): ENVIRONMENT is for COMMAND and QtTest suites")
    endif()
    set(work_dir_args)
    if(arg_WORKING_DIRECTORY)
      set(work_dir_args WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    endif()
    gtest_discover_tests(${name} TEST_PREFIX ${arg_PREFIX} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         ${work_dir_args}
                         PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${timeout}
                                    ENVIRONMENT QT_QPA_PLATFORM=offscreen ${arg_PROPERTIES})
    return()
  endif()

  if(NOT arg_COMMAND)
    set(arg_COMMAND ${name})
  endif()
  set(work_dir_args)
  if(arg_WORKING_DIRECTORY)
    set(work_dir_args WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND} ${work_dir_args})
  set(environment QT_QPA_PLATFORM=offscreen ${arg_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL} TIMEOUT ${timeout}
                                          ENVIRONMENT "${environment}" ${arg_PROPERTIES})
endfunction()
