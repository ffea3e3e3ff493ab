# The compiler warnings of every target this project defines, in one place, for GCC and Clang
# alike (the host's compiler, the board's cross compiler, mingw-w64, and the fuzzers' clang build,
# which takes this file in too). Qt's and Boost's headers come in through their imported targets
# as system headers, so only our own code is judged.
#
# Beyond -Wall -Wextra -Wpedantic: a polymorphic class without a virtual destructor, an overload
# that hides a virtual, a cast that drops const, a format string that is not a literal, and C
# casts, which hide what they convert. Left out: -Wshadow (the C++ that qmlcachegen makes of our
# QML, compiled inside our targets, shadows its own parameters dozens of times), -Wconversion
# (every meeting of int and qsizetype in the Qt API would need a cast), -Wnull-dereference (false
# alarms from Qt's inline code at -O2), and GCC-only flags such as -Wlogical-op (it flags
# EAGAIN || EWOULDBLOCK, equal on Linux only).
option(VEM_WARNINGS_AS_ERRORS "Fail the build on any compiler warning" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(vem_warnings -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
      -Wformat=2 -Wold-style-cast)
  if(VEM_WARNINGS_AS_ERRORS)
    list(APPEND vem_warnings -Werror)
  endif()
  # C++ only: the Windows build's resource compiler takes no such flags.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${vem_warnings}>")
endif()
