# A sanitized build: VEM_SANITIZE names the sanitizers every target is compiled and linked with
# (address,undefined for the asan preset, thread for the tsan preset). A finding stops the program,
# so that the test it ran in fails. Such a build makes the test programs only (the target
# vem_test_programs, or vem_thread_test_programs for the tests of the worker threads, see
# cmake/VemTest.cmake); what needs the plain program (the package, the end-to-end runs, the
# browser, Wine, the fuzzers, the benchmarks) is left to the unsanitized build.
set(VEM_SANITIZE "" CACHE STRING "Sanitizers to build with, such as address,undefined; empty for none")

if(VEM_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VEM_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=${VEM_SANITIZE};-fno-sanitize-recover=all;-fno-omit-frame-pointer>")
  add_link_options(-fsanitize=${VEM_SANITIZE})
endif()
