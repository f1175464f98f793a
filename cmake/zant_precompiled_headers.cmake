# Precompiled headers of the product's libraries: the headers most of a
# library's sources include, parsed once per library instead of once per
# source (parsing the standard library and the engine's interface was about
# half the compile of a runtime source).
# What always holds:
# - a precompiled header changes no generated code: CMake compiles it with
#   the library's own flags (-O2 -g, -fPIC, the sanitizers of a sanitizer or
#   fuzz build), and the compiler refuses one built with other flags;
# - every source still includes what it uses: the option
#   ZANT_PRECOMPILED_HEADERS=OFF builds without any, which must keep working;
# - only headers that change rarely go in: a change to one recompiles every
#   source of the library, not only the ones that include it.

option(ZANT_PRECOMPILED_HEADERS "Parse the headers most sources include once per library" ON)
# The product's own precompiled headers are off by default: measured on 2
# cores of a virtual machine, loading a header of 60-100 MB costs about as
# much in page faults as it saves in parsing, and a clean build of the game
# took longer with them; the tests' headers, shared by batches of sources,
# pay. Turn them on where page faults are cheap.
option(ZANT_PRODUCT_PRECOMPILED_HEADERS "Precompiled headers for the product's libraries too" OFF)

# CMake opens a precompiled header by marking it a system header, which
# would hide the warnings of every project header it includes (the compiler
# treats what a system header includes as system headers too): the
# project's headers keep their warnings, reported once, as the header is
# precompiled.
set(CMAKE_PCH_PROLOGUE "")

# The C++ library headers that a third or more of the sources of the
# runtime, the renderers and the graphics device reach.
set(ZANT_PRECOMPILED_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <functional> <limits> <memory> <mutex> <new> <string> <string_view> <thread>
  <tuple> <type_traits> <unordered_map> <unordered_set> <utility> <vector>)

# The project headers most runtime sources reach: the engine's interface
# and the script values, objects, programs and threads.
set(ZANT_PRECOMPILED_RUNTIME_HEADERS
  <engine/Halvek.h> <platform/lock.h> <runtime/script/objects/native_row.h>
  <runtime/script/objects/scriptable.h> <runtime/script/values/list.h> <runtime/script/vm/vm_thread.h>)

# zant_compile_launcher_trusting_precompiled_headers(out): the compiler
# launcher for targets that use a precompiled header. ccache caches such a
# compile only when told that the header's macros and time stamps may be
# trusted; without ccache the launcher is left as it is.
function(zant_compile_launcher_trusting_precompiled_headers out)
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(launcher MATCHES "ccache")
    set(launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${launcher})
  endif()
  set(${out} "${launcher}" PARENT_SCOPE)
endfunction()

# zant_use_precompiled_headers(target how...): the target's sources see
# the precompiled header target_precompile_headers(target how...) names, and
# ccache trusts it. Nothing when ZANT_PRECOMPILED_HEADERS or
# ZANT_PRODUCT_PRECOMPILED_HEADERS is OFF.
function(zant_use_precompiled_headers target)
  if(NOT ZANT_PRECOMPILED_HEADERS OR NOT ZANT_PRODUCT_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} ${ARGN})
  zant_compile_launcher_trusting_precompiled_headers(launcher)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# zant_precompile_headers(target headers...): the target's sources see the
# headers precompiled (each as target_precompile_headers names it: <...>
# for the standard library and the project's folders, a path otherwise).
function(zant_precompile_headers target)
  zant_use_precompiled_headers(${target} PRIVATE ${ARGN})
endfunction()

# zant_reuse_precompiled_headers(target donor): the target's sources see the
# donor's precompiled header; both must compile with the same flags (the
# compiler refuses the header otherwise, and parses it as text).
function(zant_reuse_precompiled_headers target donor)
  zant_use_precompiled_headers(${target} REUSE_FROM ${donor})
endfunction()
