# Adds the Qt Test program tst_<unit>, built from tst_<unit>.cpp and any further SOURCES, linked
# with LIBRARIES, and runs it as the test <folder>_tst_<unit> with the given ENVIRONMENT, labelled
# qt_test. The sanitized leg (the preset asan in CMakePresets.json) runs the tests of that label,
# and its build makes the target vem_test_programs: these programs and nothing else. A test that
# runs a program under unshare, qemu, a browser, Wine or a container is a plain CTest test of its
# own and so stays out of that leg. THREADS marks a test of work on a worker thread: it is labelled
# threads as well, and the thread-sanitized leg (the preset tsan) builds those programs only
# (the target vem_thread_test_programs) and runs them. TIMEOUT, in seconds (120 unless given),
# bounds a hang: some five times what the test takes in its slowest build here (under Wine, qemu
# or a sanitizer, beside the other tests).
function(vem_add_test unit)
  cmake_parse_arguments(PARSE_ARGV 1 arg "THREADS" "TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(program tst_${unit})
  qt_add_executable(${program} ${program}.cpp ${arg_SOURCES})
  target_link_libraries(${program} PRIVATE Qt6::Test ${arg_LIBRARIES})
  # A console program on Windows, so that its report reaches CTest.
  set_target_properties(${program} PROPERTIES WIN32_EXECUTABLE OFF)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  add_test(NAME ${folder}_${program} COMMAND ${program})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${folder}_${program} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${folder}_${program} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  set_tests_properties(${folder}_${program} PROPERTIES LABELS qt_test TIMEOUT ${arg_TIMEOUT})
  add_dependencies(vem_test_programs ${program})
  if(arg_THREADS)
    set_property(TEST ${folder}_${program} APPEND PROPERTY LABELS threads)
    add_dependencies(vem_thread_test_programs ${program})
  endif()
endfunction()

add_custom_target(vem_test_programs)
add_custom_target(vem_thread_test_programs)
