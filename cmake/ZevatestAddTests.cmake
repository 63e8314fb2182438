# The listing step of zevatest_discover_tests: runs the program with
# `--list` and ZEVA_TEST_LIST_FORMAT=json, reads each JSON line with string(JSON) and writes a
# CTest script with one add_test per entry. Run as a script after a build
# (-D ZEVATEST_PARAMS_FILE=... -P), or included by CTest before the tests run.

include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.20...3.25)

# Sets <out> to <text> as a bracket argument whose "=" run does not occur
# in the text, so any bytes survive being read back by CMake or CTest.
function(_zevatest_bracket out text)
  set(eq "=")
  while(TRUE)
    string(FIND "${text}]" "]${eq}]" at)
    if(at EQUAL -1)
      break()
    endif()
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

# Sets <out> to the elements of the list <items>, each as a bracket argument.
function(_zevatest_bracket_each out items)
  set(result "")
  foreach(item IN LISTS items)
    _zevatest_bracket(quoted "${item}")
    string(APPEND result " ${quoted}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Sets <out> to the report file of the CTest test <name> in <dir>: the
# name with characters that are awkward in a file name made "_", and a
# hash of the name after any it changed (or cut, past 200 bytes), so two
# names never share a file.
function(_zevatest_report_file out dir name)
  string(REGEX REPLACE "[^A-Za-z0-9_.:+,=@-]" "_" file "${name}")
  string(LENGTH "${file}" length)
  if(NOT file STREQUAL name OR length GREATER 200)
    string(SUBSTRING "${file}" 0 200 file)
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 8 hash)
    string(APPEND file "-${hash}")
  endif()
  set(${out} "${dir}/${file}.xml" PARENT_SCOPE)
endfunction()

function(_zevatest_fail what output error)
  string(JOIN " " program ${_zt_emulator} "${_zt_program}")
  string(REPLACE "\n" "\n    " output "${output}")
  string(REPLACE "\n" "\n    " error "${error}")
  message(FATAL_ERROR
    "zevatest_discover_tests: ${what}\n"
    "  Program: ${program}\n"
    "  Standard output:\n    ${output}\n"
    "  Standard error:\n    ${error}\n")
endfunction()

# Reads the _zt_* settings of the including scope (see the params file
# written by zevatest_discover_tests) and writes _zt_ctest_file.
function(_zevatest_add_tests)
  if(NOT EXISTS "${_zt_program}")
    message(FATAL_ERROR "zevatest_discover_tests: the program '${_zt_program}' does not exist")
  endif()

  # ZEVA_TEST_LIST_FORMAT=json asks for the JSON listing, which gives each
  # entry's source position. The variable is set only around the listing:
  # under PRE_TEST this runs inside CTest, whose environment the tests
  # inherit.
  if(DEFINED ENV{ZEVA_TEST_LIST_FORMAT})
    set(saved_list_format "$ENV{ZEVA_TEST_LIST_FORMAT}")
  endif()
  set(ENV{ZEVA_TEST_LIST_FORMAT} json)
  execute_process(
    COMMAND ${_zt_emulator} "${_zt_program}" --list
    WORKING_DIRECTORY "${_zt_working_dir}"
    TIMEOUT ${_zt_timeout}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    RESULT_VARIABLE result)
  if(DEFINED saved_list_format)
    set(ENV{ZEVA_TEST_LIST_FORMAT} "${saved_list_format}")
  else()
    unset(ENV{ZEVA_TEST_LIST_FORMAT})
  endif()
  if(result MATCHES "timeout")
    _zevatest_fail("the listing took longer than DISCOVERY_TIMEOUT (${_zt_timeout} s)" "${output}" "${error}")
  elseif(NOT result STREQUAL "0")
    _zevatest_fail("the listing failed (${result})" "${output}" "${error}")
  endif()

  # One JSON object per line. Characters that CMake's list splitting would
  # act on are swapped for control bytes, which the listing escapes in its
  # strings and so never prints raw, and swapped back per line.
  string(ASCII 1 semicolon_mark)
  string(ASCII 2 open_mark)
  string(ASCII 3 close_mark)
  string(ASCII 4 backslash_mark)
  string(REPLACE "\\" "${backslash_mark}" masked "${output}")
  string(REPLACE ";" "${semicolon_mark}" masked "${masked}")
  string(REPLACE "[" "${open_mark}" masked "${masked}")
  string(REPLACE "]" "${close_mark}" masked "${masked}")
  string(REPLACE "\n" ";" lines "${masked}")

  _zevatest_bracket_each(extra_args "${_zt_extra_args}")
  _zevatest_bracket_each(properties "${_zt_properties}")
  _zevatest_bracket_each(emulator "${_zt_emulator}")
  _zevatest_bracket(program "${_zt_program}")
  _zevatest_bracket(working_dir "${_zt_working_dir}")
  set(user_labels "")
  list(FIND _zt_properties LABELS at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET _zt_properties ${at} user_labels)
  endif()
  set(user_env_changes "")
  list(FIND _zt_properties ENVIRONMENT_MODIFICATION at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET _zt_properties ${at} user_env_changes)
  endif()
  # CTest's TIMEOUT ends the whole program; ZEVA_TEST_TIMEOUT stops the test
  # a little earlier (a tenth, one to five seconds), so that its output and
  # where it hung are reported. Not when the user's properties set
  # ZEVA_TEST_TIMEOUT themselves.
  set(hard_limit "")
  list(FIND _zt_properties TIMEOUT at)
  if(at GREATER -1 AND NOT "${_zt_properties}" MATCHES "ZEVA_TEST_TIMEOUT=")
    math(EXPR at "${at} + 1")
    list(GET _zt_properties ${at} ctest_timeout)
    if(ctest_timeout MATCHES "^([0-9]+)(\\.[0-9]*)?$")
      set(whole "${CMAKE_MATCH_1}")
      math(EXPR margin "${whole} / 10")
      if(margin LESS 1)
        set(margin 1)
      elseif(margin GREATER 5)
        set(margin 5)
      endif()
      if(whole GREATER margin)
        math(EXPR limit "${whole} - ${margin}")
        set(hard_limit "ZEVA_TEST_TIMEOUT=set:${limit}")
      endif()
    endif()
  endif()
  set(script "")
  set(names "")
  set(listed 0)
  set(total "")
  foreach(line IN LISTS lines)
    string(REPLACE "${backslash_mark}" "\\" line "${line}")
    string(REPLACE "${semicolon_mark}" ";" line "${line}")
    string(REPLACE "${open_mark}" "[" line "${line}")
    string(REPLACE "${close_mark}" "]" line "${line}")
    if(NOT line MATCHES "^\\{")
      continue()  # not the listing's (a static initialiser's print, say)
    endif()
    string(JSON event ERROR_VARIABLE json_error GET "${line}" event)
    if(json_error)
      _zevatest_fail("unreadable listing line: ${line}" "${output}" "${error}")
    endif()
    if(event STREQUAL "completed")
      string(JSON total GET "${line}" total)
      continue()
    elseif(NOT event STREQUAL "discovered")
      continue()
    endif()
    string(JSON kind GET "${line}" type)
    string(JSON name GET "${line}" name)
    string(JSON ignored GET "${line}" ignore)
    string(JSON source_path GET "${line}" source_path)
    string(JSON start_line GET "${line}" start_line)
    math(EXPR listed "${listed} + 1")

    _zevatest_bracket(test_name "${_zt_prefix}${name}${_zt_suffix}")
    _zevatest_bracket(filter "${name}")
    string(APPEND script
      "add_test(${test_name}${emulator} ${program} --exact${extra_args} -- ${filter})\n"
      "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_dir})\n")
    # The user's properties first, so that the benchmark label joins their
    # labels and an ignored test stays disabled.
    if(properties)
      string(APPEND script "set_tests_properties(${test_name} PROPERTIES${properties})\n")
    endif()
    # Applied after ENVIRONMENT, so it wins over one the user gives; a
    # user's ENVIRONMENT_MODIFICATION is kept before it.
    set(env_changes "")
    if(hard_limit)
      list(APPEND env_changes "${hard_limit}")
    endif()
    if(_zt_xml_output_dir)
      _zevatest_report_file(report "${_zt_xml_output_dir}" "${_zt_prefix}${name}${_zt_suffix}")
      list(APPEND env_changes "ZEVA_TEST_JUNIT_FILE=set:${report}")
    endif()
    if(env_changes)
      set(all_env_changes "${user_env_changes}")
      list(APPEND all_env_changes ${env_changes})
      _zevatest_bracket(report_env "${all_env_changes}")
      string(APPEND script "set_tests_properties(${test_name} PROPERTIES ENVIRONMENT_MODIFICATION ${report_env})\n")
    endif()
    if(kind STREQUAL "benchmark")
      set(labels ${user_labels} benchmark)
      _zevatest_bracket(labels "${labels}")
      string(APPEND script "set_tests_properties(${test_name} PROPERTIES LABELS ${labels})\n")
    endif()
    # Where the test is defined, "<file>:<line>": IDEs' test explorers read
    # this property to open a test's source.
    if(NOT source_path STREQUAL "")
      _zevatest_bracket(source_line "${source_path}:${start_line}")
      string(APPEND script "set_tests_properties(${test_name} PROPERTIES DEF_SOURCE_LINE ${source_line})\n")
    endif()
    if(ignored)
      string(APPEND script "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
    endif()
    if(NOT "${_zt_prefix}${name}${_zt_suffix}" MATCHES "[][]|\\\\$")
      string(REPLACE ";" "\\;" element "${_zt_prefix}${name}${_zt_suffix}")
      list(APPEND names "${element}")
    endif()
  endforeach()
  if(NOT total STREQUAL listed)
    _zevatest_fail("the listing ended early: ${listed} entries, count '${total}'" "${output}" "${error}")
  endif()

  if(_zt_xml_output_dir)
    file(MAKE_DIRECTORY "${_zt_xml_output_dir}")
  endif()
  _zevatest_bracket(test_list "${_zt_test_list}")
  _zevatest_bracket(names "${names}")
  string(APPEND script "set(${test_list} ${names})\n")
  file(WRITE "${_zt_ctest_file}" "${script}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZEVATEST_PARAMS_FILE)
  include("${ZEVATEST_PARAMS_FILE}")
  _zevatest_add_tests()
endif()

cmake_policy(POP)
