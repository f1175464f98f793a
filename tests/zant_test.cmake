# zant_test(name sources...): a GoogleTest program linked against the engine
# and the shared test support, registered with CTest.
function(zant_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Halvek zant_test_support GTest::gtest GTest::gtest_main)
  # ZANT_TEST_RUN_SERIAL set around the call: the program's tests run alone
  # (real-time output that a loaded machine would starve). ZANT_TEST_TIMEOUT
  # set around the call: each test's limit in seconds, for tests that run
  # outside programs for long (120 by default).
  # The sanitized debug build runs ten to twenty times slower: the brute-force
  # oracles of the larger cases need that long.
  if(ZANT_SANITIZE)
    set(properties TIMEOUT 900)
  elseif(ZANT_TEST_TIMEOUT)
    set(properties TIMEOUT ${ZANT_TEST_TIMEOUT})
  else()
    set(properties TIMEOUT 120)
  endif()
  if(ZANT_TEST_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# zant_gc_stress(name): makes the test program a stress twin, every
# allocation collecting and moving every object (kStress,
# tests/support/gc_stress.h). The flag is linked, not compiled in, so a twin
# built from the same sources as its base shares all their objects.
function(zant_gc_stress name)
  target_link_libraries(${name} PRIVATE zant_gc_stress_on)
endfunction()

# zant_runs_program(name): the test program runs the real program zant,
# stand-alone, on game folders of its own: zant is built before it, and
# the paths of zant and of the engine library are compiled in (no editor
# library).
function(zant_runs_program name)
  add_dependencies(${name} zant)
  target_compile_definitions(${name} PRIVATE
    ZANT_PATH="$<TARGET_FILE:zant>"
    HALVEK_PATH="$<TARGET_FILE:Halvek>"
    TEST_EDITOR_PATH="")
endfunction()

# The test programs under a folder of this tree, its sub-folders included.
function(zant_test_programs_under dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zant_test_programs_under(${subdir} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# zant_test_has_c_sources(target out): whether a test target compiles C
# sources (neither precompiled headers nor batches serve those).
function(zant_test_has_c_sources target out)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(sources)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# zant_test_users(target out): the programs a test target's objects go into:
# a program itself, or the users of a shared object library.
function(zant_test_users target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(${out} ${target} PARENT_SCOPE)
  else()
    get_target_property(users ${target} ZANT_TEST_USERS)
    set(${out} ${users} PARENT_SCOPE)
  endif()
endfunction()

# zant_share_test_objects(): compiles each test source once for all the test
# programs that build it with the same own settings (definitions, options,
# include folders), instead of once per program.
# Fixtures shared by many programs and the stress twins (same sources, same
# settings, only zant_gc_stress differs) are compiled once. Called after
# every test folder is read. The shared sources of one set of programs
# (same users, same settings) form one object library, which compiles its
# sources in batches as the programs do (zant_batch_test_sources).
function(zant_share_test_objects)
  zant_test_programs_under(${CMAKE_CURRENT_SOURCE_DIR} programs)
  set(keys)
  foreach(program IN LISTS programs)
    get_target_property(definitions ${program} COMPILE_DEFINITIONS)
    if("ZANT_SCRIPT_GC_STRESS" IN_LIST definitions)
      message(FATAL_ERROR "${program}: the stress mode is linked, not compiled: zant_gc_stress(${program}) "
        "instead of the definition ZANT_SCRIPT_GC_STRESS")
    endif()
    get_target_property(options ${program} COMPILE_OPTIONS)
    get_target_property(includes ${program} INCLUDE_DIRECTORIES)
    get_target_property(features ${program} COMPILE_FEATURES)
    string(MD5 settings "${definitions}|${options}|${includes}|${features}")
    string(SUBSTRING ${settings} 0 10 settings)
    get_target_property(source_dir ${program} SOURCE_DIR)
    get_target_property(sources ${program} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(c|cc|cpp)$" OR source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      string(MD5 key "${settings}|${path}")
      string(SUBSTRING ${key} 0 12 key)
      if(NOT DEFINED users_${key})
        list(APPEND keys ${key})
        set(path_${key} ${path})
        set(settings_${key} ${settings})
      endif()
      list(APPEND users_${key} ${program})
      list(APPEND entries_${key} "${program}|${source}")
    endforeach()
  endforeach()

  # Sources shared alike, grouped: same settings, same programs.
  set(groups)
  foreach(key IN LISTS keys)
    list(LENGTH users_${key} uses)
    if(uses LESS 2)
      continue()
    endif()
    string(MD5 group "${settings_${key}}|${users_${key}}")
    string(SUBSTRING ${group} 0 12 group)
    if(NOT DEFINED members_${group})
      list(APPEND groups ${group})
    endif()
    list(APPEND members_${group} ${key})
  endforeach()

  foreach(group IN LISTS groups)
    list(GET members_${group} 0 first)
    set(users ${users_${first}})
    list(GET users 0 owner)
    set(objects zant_test_objects_${owner}_${group})
    set(paths)
    foreach(key IN LISTS members_${group})
      list(APPEND paths ${path_${key}})
    endforeach()
    add_library(${objects} OBJECT ${paths})
    set_property(TARGET ${objects} PROPERTY ZANT_TEST_USERS ${users})
    # The programs' settings as they compile, their libraries' usage
    # requirements included (read where the libraries are known): the same
    # own settings, and the union of what their libraries add (the project's
    # folder, the include folders of outside libraries).
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      set(union)
      foreach(program IN LISTS users)
        list(APPEND union "$<TARGET_PROPERTY:${program},${property}>")
      endforeach()
      list(REMOVE_DUPLICATES union)
      set_property(TARGET ${objects} PROPERTY ${property} "$<REMOVE_DUPLICATES:${union}>")
    endforeach()
    foreach(program IN LISTS users)
      get_target_property(sources ${program} SOURCES)
      foreach(key IN LISTS members_${group})
        foreach(entry IN LISTS entries_${key})
          string(REPLACE "|" ";" entry "${entry}")
          list(GET entry 0 user)
          list(GET entry 1 source)
          if(user STREQUAL program)
            list(REMOVE_ITEM sources ${source})
          endif()
        endforeach()
      endforeach()
      list(APPEND sources $<TARGET_OBJECTS:${objects}>)
      set_property(TARGET ${program} PROPERTY SOURCES "${sources}")
      set_property(TARGET ${program} PROPERTY LINKER_LANGUAGE CXX)
    endforeach()
  endforeach()
endfunction()

# zant_precompile_test_headers(): the headers the tests use most, parsed
# once into precompiled headers that every GoogleTest program and every
# shared test object reuses (their compile options are the same: the
# folder's, with the stress mode linked, not compiled): GoogleTest, the
# standard library and the engine's interface for every test; the script
# values, objects and threads besides for the tests that link the runtime
# (three in five test sources reach them). Parsing gtest.h was about half
# the compile of a test source, the engine's interface as much again.
# Nothing when ZANT_PRECOMPILED_HEADERS is OFF.
# The compiler takes a precompiled header only with the same position-
# independence setting: test objects here all compile with the compiler's
# default (Debian's gcc: PIE), programs and object libraries alike; the
# product's libraries keep -fPIC. Likewise the same macros that the system
# headers test: SDL's flags define _REENTRANT for about half the test
# objects, so all define it (with g++'s _GNU_SOURCE glibc reads it as a
# lower POSIX level, no change). A program with C sources keeps none.
# A shared test object takes the runtime's header only when every program
# that builds it links the runtime (only headers are shared, but a header's
# inline data would need the runtime's symbols).
# ccache caches such compiles as it is told (cmake/zant_precompiled_headers.cmake).
# Called after zant_share_test_objects, so it sees the shared object libraries.
set(ZANT_PRECOMPILED_TEST_HEADERS
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <memory> <random> <string> <thread> <vector>
  <engine/Halvek.h> <platform/lock.h>)
set(ZANT_PRECOMPILED_RUNTIME_TEST_HEADERS
  <runtime/base/text/string16.h> <runtime/script/values/script_value.h> <runtime/script/values/list.h>
  <runtime/script/objects/native_object.h> <runtime/script/objects/native_row.h>
  <runtime/script/objects/scriptable.h> <runtime/script/program/program.h> <runtime/script/vm/vm_thread.h>)

# zant_test_precompiled_headers_host(host libraries headers...): the object
# library that compiles one of the tests' precompiled headers.
function(zant_test_precompiled_headers_host host libraries)
  zant_compile_launcher_trusting_precompiled_headers(launcher)
  set(host_source ${CMAKE_CURRENT_BINARY_DIR}/${host}.cpp)
  file(CONFIGURE OUTPUT ${host_source} CONTENT "// Compiles one of the test programs' precompiled headers.\n")
  add_library(${host} OBJECT ${host_source})
  target_link_libraries(${host} PRIVATE GTest::gtest ${libraries})
  target_compile_definitions(${host} PRIVATE _REENTRANT)
  target_precompile_headers(${host} PRIVATE ${ARGN})
  set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

function(zant_precompile_test_headers)
  if(NOT ZANT_PRECOMPILED_HEADERS)
    return()
  endif()
  zant_compile_launcher_trusting_precompiled_headers(launcher)
  zant_test_precompiled_headers_host(zant_test_precompiled_headers Halvek ${ZANT_PRECOMPILED_TEST_HEADERS})
  zant_test_precompiled_headers_host(zant_runtime_test_precompiled_headers zant_runtime
    ${ZANT_PRECOMPILED_TEST_HEADERS} ${ZANT_PRECOMPILED_RUNTIME_TEST_HEADERS})

  zant_test_programs_under(${CMAKE_CURRENT_SOURCE_DIR} programs)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets INCLUDE REGEX "^zant_test_objects_")
  foreach(target IN LISTS programs targets)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT "GTest::gtest" IN_LIST libraries)
      continue()
    endif()
    zant_test_has_c_sources(${target} with_c)
    if(with_c)
      continue()
    endif()
    zant_test_users(${target} users)
    set(host zant_runtime_test_precompiled_headers)
    foreach(user IN LISTS users)
      get_target_property(user_libraries ${user} LINK_LIBRARIES)
      if(NOT "zant_runtime" IN_LIST user_libraries)
        set(host zant_test_precompiled_headers)
      endif()
    endforeach()
    target_precompile_headers(${target} REUSE_FROM ${host})
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF CXX_COMPILER_LAUNCHER "${launcher}")
  endforeach()
endfunction()

# zant_batch_test_sources(): each GoogleTest program compiles its own test
# sources (those not shared with another program) in batches of
# ZANT_TEST_UNITY_BATCH, one compile for the whole batch: the precompiled
# header is loaded and the headers outside it are parsed once per batch
# instead of once per source (eight engine test sources: 42 s apart, 18 s
# in one batch). The tests are the same: a batch includes its sources in
# their order, and every test keeps its name.
# Sources of one program must not define the same name twice at file scope
# (helpers in anonymous namespaces, file statics): a helper two sources need
# lives in a shared test header, others are named for what they do. A
# program can still be compiled one source at a time by naming it in
# ZANT_TEST_UNBATCHED_PROGRAMS (none is; a plain variable, so a list kept in
# an older build folder's cache does not outlive a change here). A program
# with C sources is.
# Called after zant_share_test_objects: a program's own sources are batched
# in the program, its shared ones in their object libraries.
set(ZANT_TEST_UNITY_BATCH 8 CACHE STRING "Test sources of a program compiled in one batch (0: one by one)")
set(ZANT_TEST_UNBATCHED_PROGRAMS "")
function(zant_batch_target target)
  zant_unity_batches(${target} ${ZANT_TEST_UNITY_BATCH})
endfunction()
function(zant_batch_test_sources)
  if(NOT ZANT_TEST_UNITY_BATCH)
    return()
  endif()
  zant_test_programs_under(${CMAKE_CURRENT_SOURCE_DIR} programs)
  foreach(program IN LISTS programs)
    get_target_property(libraries ${program} LINK_LIBRARIES)
    if(NOT "GTest::gtest" IN_LIST libraries OR program IN_LIST ZANT_TEST_UNBATCHED_PROGRAMS)
      continue()
    endif()
    zant_test_has_c_sources(${program} with_c)
    if(with_c)
      continue()
    endif()
    zant_batch_target(${program})
  endforeach()
  # The shared objects of programs that are all batched, likewise.
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets INCLUDE REGEX "^zant_test_objects_")
  foreach(objects IN LISTS targets)
    zant_test_users(${objects} users)
    zant_test_has_c_sources(${objects} with_c)
    set(batched ON)
    foreach(user IN LISTS users)
      get_target_property(unity ${user} UNITY_BUILD)
      if(NOT unity)
        set(batched OFF)
      endif()
    endforeach()
    if(batched AND NOT with_c)
      zant_batch_target(${objects})
    endif()
  endforeach()
endfunction()
