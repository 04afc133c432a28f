# Environment of every test: a quiet video library; under the sanitizers, leak reports of system
# libraries (GTK, fontconfig, the camera probes of the video library) are suppressed.
set(MENISKOR_TEST_ENV "OPENCV_LOG_LEVEL=SILENT;NO_AT_BRIDGE=1")
if(MENISKOR_SANITIZE)
  list(APPEND MENISKOR_TEST_ENV
       "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# meniskor_core_test(NAME SOURCE...): a GoogleTest executable on the wx-free core, registered with ctest.
function(meniskor_core_test name)
  if(NOT MENISKOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE meniskor_core meniskor_testsupport GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}")
endfunction()

# meniskor_gui_test(NAME SOURCE...): an in-process GUI test executable; needs a display (scripts/test
# starts Xvfb when there is none).
function(meniskor_gui_test name)
  if(NOT MENISKOR_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE meniskor_gui meniskor_guitestsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}")
endfunction()

# meniskor_script_test(NAME SCRIPT ARG...): a shell test of the programs, registered with ctest.
function(meniskor_script_test name script)
  if(NOT MENISKOR_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MENISKOR_TEST_ENV}")
endfunction()
