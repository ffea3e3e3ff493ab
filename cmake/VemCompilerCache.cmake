# Compiles through ccache when the machine has it, for every build of the tree (host, sanitizers,
# the board's cross build, Windows, the fuzzers). The cache is shared by every checkout on the
# machine: the checkout's own path is left out of what is hashed (base_dir here, the rest in
# cmake/ccache.conf), so a fresh clone in another folder, as CI makes, reuses what an earlier one
# compiled. VEM_COMPILER_CACHE_DIR names the cache's folder; the
# test command keeps it in /var/cache/vemradyne-tests/ccache, beside the other per-machine parts.
option(VEM_COMPILER_CACHE "Compile through ccache when it is installed" ON)
set(VEM_COMPILER_CACHE_DIR "$ENV{CCACHE_DIR}" CACHE PATH
    "The compiler cache's folder; empty for ccache's own default")

find_program(VEM_CCACHE_PROGRAM ccache)
if(VEM_COMPILER_CACHE AND VEM_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH vem_checkout)
  set(vem_cache_settings CCACHE_BASEDIR=${vem_checkout}
      CCACHE_CONFIGPATH=${CMAKE_CURRENT_LIST_DIR}/ccache.conf)
  if(VEM_COMPILER_CACHE_DIR)
    list(APPEND vem_cache_settings CCACHE_DIR=${VEM_COMPILER_CACHE_DIR})
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${vem_cache_settings}
      ${VEM_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
