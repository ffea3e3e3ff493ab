# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: POSIX
# threads, the compiler a Qt 6.4 MinGW kit built on Debian uses) and runs what it makes under Wine.
# The Qt kit comes from the variable VEM_QT_MINGW (the environment's, or -DVEM_QT_MINGW=...): the
# folder holding its bin/, lib/, plugins/ and qml/. Without a kit only plain Win32 code builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VEM_QT_MINGW AND DEFINED ENV{VEM_QT_MINGW})
  set(VEM_QT_MINGW "$ENV{VEM_QT_MINGW}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(VEM_QT_MINGW)
  cmake_path(ABSOLUTE_PATH VEM_QT_MINGW NORMALIZE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${VEM_QT_MINGW}")
  list(APPEND CMAKE_PREFIX_PATH "${VEM_QT_MINGW}")
  # try_compile projects see the same kit.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEM_QT_MINGW)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The kit's moc, rcc, qmlcachegen and qsb are Debian's own Qt 6.4 tools.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Boost is header-only here and the same on every host, but /usr/include itself would bring
# glibc's headers into a Windows build: the include path gets a folder that holds only a link to
# Debian's Boost headers.
set(vem_boost_headers "${CMAKE_BINARY_DIR}/boost-headers")
if(NOT EXISTS "${vem_boost_headers}/boost")
  file(MAKE_DIRECTORY "${vem_boost_headers}")
  file(CREATE_LINK /usr/include/boost "${vem_boost_headers}/boost" SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR "${vem_boost_headers}" CACHE PATH "Boost's headers, alone")
set(Boost_NO_BOOST_CMAKE ON)

# Test programs run under Wine (Debian's wine64 loader), in a Wine prefix of the build tree that
# the tests' set-up makes afresh, with the kit's DLLs and the mingw run-time on WINEPATH.
find_program(WINE64_PROGRAM wine64 HINTS /usr/lib/wine)
if(WINE64_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${CMAKE_BINARY_DIR}/wine-prefix;${VEM_QT_MINGW}")
endif()
