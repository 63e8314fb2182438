# zevatest_discover_tests(<target>
#     [EXTRA_ARGS arg...]
#     [WORKING_DIRECTORY dir]
#     [TEST_PREFIX prefix] [TEST_SUFFIX suffix]
#     [TEST_LIST var]
#     [PROPERTIES name value...]
#     [DISCOVERY_TIMEOUT seconds]
#     [DISCOVERY_MODE POST_BUILD|PRE_TEST]
#     [XML_OUTPUT_DIR dir])
#
# Adds one CTest test per test and benchmark of the zevatest program built by
# <target>. The program is asked for its JSON listing (`--list` with
# ZEVA_TEST_LIST_FORMAT=json) after each build (POST_BUILD, the default,
# or CMAKE_ZEVATEST_DISCOVER_TESTS_DISCOVERY_MODE) or when CTest starts
# (PRE_TEST). Each CTest test runs `<program> --exact [EXTRA_ARGS...] --
# <name>` in WORKING_DIRECTORY (default: the current binary directory) and is
# named TEST_PREFIX + name + TEST_SUFFIX. Benchmarks run once as tests and
# carry the label `benchmark`; ignored tests are added DISABLED, so CTest
# reports them as not run. Each test's DEF_SOURCE_LINE property is
# "<file>:<line>" of its definition, for IDEs' test explorers. PROPERTIES are set on every test; a LABELS
# value among them is kept beside `benchmark`; a TIMEOUT among them also
# sets ZEVA_TEST_TIMEOUT a little below it (a tenth, one to five seconds,
# through ENVIRONMENT_MODIFICATION, unless PROPERTIES set that or the
# variable), so that a hung test is stopped and reported with its output
# before CTest kills the program. TEST_LIST (default
# <target>_TESTS) names a variable that the test script sets to the list of
# test names (names holding square brackets or ending in a backslash are
# left out of it: they cannot be list elements). A listing that fails,
# crashes or takes longer than DISCOVERY_TIMEOUT seconds (default 10) fails
# the build (POST_BUILD) or the CTest run (PRE_TEST) and shows what the
# program printed. With XML_OUTPUT_DIR (relative to the current binary
# directory), each CTest test writes its own JUnit report file there,
# through ZEVA_TEST_JUNIT_FILE in its environment: the CTest name, with each
# character other than letters, digits and `_.:+,=@-` made `_` (and then a
# short hash of the name, to keep the names apart), then `.xml`.

include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.20...3.25)

# The function runs in its caller's scope: it finds the listing script
# through a global property, not a variable of this file's scope.
set_property(GLOBAL PROPERTY ZEVATEST_ADD_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZevatestAddTests.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ZevatestAddTests.cmake")

function(zevatest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_TIMEOUT;DISCOVERY_MODE;XML_OUTPUT_DIR"
    "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zevatest_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zevatest_discover_tests: no target named '${target}'")
  endif()
  if(NOT DEFINED arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(arg_XML_OUTPUT_DIR)
    cmake_path(ABSOLUTE_PATH arg_XML_OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 10)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(CMAKE_ZEVATEST_DISCOVER_TESTS_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${CMAKE_ZEVATEST_DISCOVER_TESTS_DISCOVERY_MODE})
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "zevatest_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, not '${arg_DISCOVERY_MODE}'")
  endif()

  # Several calls for one target get files of their own.
  get_property(counter TARGET ${target} PROPERTY ZEVATEST_DISCOVER_COUNTER)
  if(NOT counter)
    set(counter 0)
  endif()
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY ZEVATEST_DISCOVER_COUNTER ${counter})

  get_property(add_tests_script GLOBAL PROPERTY ZEVATEST_ADD_TESTS_SCRIPT)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_zevatest${counter}")
  if(multi_config)
    set(config_suffix "-$<CONFIG>")
    set(ctest_config_suffix "-\${CTEST_CONFIGURATION_TYPE}")
  else()
    set(config_suffix "")
    set(ctest_config_suffix "")
  endif()
  set(params_file "${base}_params${config_suffix}.cmake")
  set(tests_file "${base}_tests${config_suffix}.cmake")
  set(include_file "${base}_include.cmake")
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)

  # Everything the listing step needs, written as a script it includes.
  set(v_program "$<TARGET_FILE:${target}>")
  set(v_emulator "${emulator}")
  set(v_working_dir "${arg_WORKING_DIRECTORY}")
  set(v_extra_args "${arg_EXTRA_ARGS}")
  set(v_properties "${arg_PROPERTIES}")
  set(v_prefix "${arg_TEST_PREFIX}")
  set(v_suffix "${arg_TEST_SUFFIX}")
  set(v_test_list "${arg_TEST_LIST}")
  set(v_timeout "${arg_DISCOVERY_TIMEOUT}")
  set(v_ctest_file "${tests_file}")
  set(v_xml_output_dir "${arg_XML_OUTPUT_DIR}")
  set(params "")
  foreach(key program emulator working_dir extra_args properties prefix suffix test_list timeout ctest_file
              xml_output_dir)
    _zevatest_bracket(quoted "${v_${key}}")
    string(APPEND params "set(_zt_${key} ${quoted})\n")
  endforeach()
  file(GENERATE OUTPUT "${params_file}" CONTENT "${params}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}" -D "ZEVATEST_PARAMS_FILE=${params_file}" -P "${add_tests_script}"
      COMMENT "Listing the zevatest tests of ${target}"
      VERBATIM)
    string(REPLACE "-$<CONFIG>" "${ctest_config_suffix}" ctest_tests_file "${tests_file}")
    file(WRITE "${include_file}"
      "if(EXISTS \"${ctest_tests_file}\")\n"
      "  include(\"${ctest_tests_file}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
  else()
    # Listed again whenever the program or these settings are newer than
    # the last listing.
    string(CONCAT pretest_content
      "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
      "  if(NOT EXISTS \"${tests_file}\" OR\n"
      "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
      "     NOT \"${tests_file}\" IS_NEWER_THAN \"${params_file}\")\n"
      "    include(\"${params_file}\")\n"
      "    include(\"${add_tests_script}\")\n"
      "    _zevatest_add_tests()\n"
      "  endif()\n"
      "  include(\"${tests_file}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
    file(GENERATE OUTPUT "${base}_pretest${config_suffix}.cmake" CONTENT "${pretest_content}")
    string(REPLACE "-$<CONFIG>" "${ctest_config_suffix}" pretest "${base}_pretest${config_suffix}.cmake")
    file(WRITE "${include_file}" "include(\"${pretest}\")\n")
  endif()

  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

cmake_policy(POP)
