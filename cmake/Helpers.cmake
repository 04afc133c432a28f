# Environment of every test: a quiet video library; under the sanitizers, leak reports of system
# libraries (GTK, fontconfig, the camera probes of the video library) are suppressed.
set(MENISKOR_TEST_ENV "OPENCV_LOG_LEVEL=SILENT;NO_AT_BRIDGE=1")
if(MENISKOR_SANITIZE)
  list(APPEND MENISKOR_TEST_ENV
       "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# Every test carries one label that says what it needs and where scripts/test runs it:
#   unit    a GoogleTest program on the wx-free core; no display (both passes)
#   gui     an in-process GUI test; needs a display (both passes)
#   script  a shell test of the built programs: command lines, the window, packaging (the normal pass only)
# The tests that use the display hold the resource "display", so that ctest -j runs them one at a time
# (the window test finds the program's window by its title, which every window test's window has).
# Each label has a target that builds what its tests run (meniskor_tests_unit, ..._gui, ..._script), and
# meniskor_tests builds them all: scripts/test builds no more than the tests it runs.
if(MENISKOR_BUILD_TESTS AND NOT TARGET meniskor_tests)
  add_custom_target(meniskor_tests)
  foreach(label unit gui script)
    add_custom_target(meniskor_tests_${label})
    add_dependencies(meniskor_tests meniskor_tests_${label})
  endforeach()
endif()

# meniskor_core_test(NAME SOURCE...): a GoogleTest executable on the wx-free core, registered with ctest.
function(meniskor_core_test name)
  if(NOT MENISKOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE meniskor_core meniskor_testsupport GTest::gtest_main)
  meniskor_test_code_options(${name})
  add_dependencies(meniskor_tests_unit ${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}" LABELS unit)
endfunction()

# meniskor_gui_test(NAME SOURCE...): an in-process GUI test executable; needs a display (scripts/test
# starts Xvfb when there is none).
function(meniskor_gui_test name)
  if(NOT MENISKOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE meniskor_gui meniskor_guitestsupport)
  meniskor_test_code_options(${name})
  add_dependencies(meniskor_tests_gui ${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}" LABELS gui RESOURCE_LOCK display)
endfunction()

# meniskor_script_test(NAME SCRIPT [DISPLAY] [NEEDS TARGET...] [ARGS ARG...]): a shell test of the programs,
# registered with ctest. DISPLAY: it opens windows. The programs named in ARGS as $<TARGET_FILE:...> are
# built before it runs, and so is every target after NEEDS. Not registered in a sanitizer build
# (MENISKOR_SCRIPT_TESTS is off there by default).
function(meniskor_script_test name script)
  if(NOT MENISKOR_BUILD_TESTS OR NOT MENISKOR_SCRIPT_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "DISPLAY" "" "NEEDS;ARGS")
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${arg_ARGS})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}" LABELS script)
  if(arg_DISPLAY)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
  set(needs ${arg_NEEDS})
  foreach(argument IN LISTS arg_ARGS)
    if(argument MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
      list(APPEND needs ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(needs)
    add_dependencies(meniskor_tests_script ${needs})
  endif()
endfunction()

# The options of the tests' own code (the test programs and their support). In an optimised build with
# debug information it is compiled at -O1 with line tables only: it is mostly the expansions of the
# assertion macros, runs little of its own, and compiles in half the time of -O2 -g; the code under test
# is compiled as the build type says. In a sanitizer build it has AddressSanitizer only:
# UndefinedBehaviorSanitizer stays in the code under test (the libraries) instead of more than doubling
# the tests' compile time.
function(meniskor_test_code_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
  if(MENISKOR_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()
