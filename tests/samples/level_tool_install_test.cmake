# The engine library as installed, used from outside the source tree:
# installs the build into a temporary prefix, configures and builds the
# sample level tools (samples/level_tool) against it with find_package, and
# runs them: make_room writes a level and reads it back, make_lit_room
# writes the lit room of docs/level-tool.md.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... [-DTOOL_FLAGS=...]
#         -P level_tool_install_test.cmake
# TOOL_FLAGS: compile and link flags the tool needs beside the engine's (a
# sanitized engine's sanitizers).
foreach(variable BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

step("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file lib/cmake/Halvek/HalvekConfig.cmake include/engine/Halvek.h include/engine/foundation/class_info.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
step("configuring the level tool" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/samples/level_tool -B ${WORK_DIR}/build
     -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${TOOL_FLAGS}"
     "-DCMAKE_EXE_LINKER_FLAGS=${TOOL_FLAGS}")
step("building the level tool" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
step("running the level tool" ${WORK_DIR}/build/make_room ${WORK_DIR}/game)
set(level ${WORK_DIR}/game/EXTDataLevel/room.qz)
if(NOT step_output STREQUAL "${level}: static Camera\n")
  message(FATAL_ERROR "the level tool said: ${step_output}")
endif()
# The lit room of docs/level-tool.md: written without a word (an engine
# warning, such as a wall turned against its normals, fails the test).
step("running the lit room tool" ${WORK_DIR}/build/make_lit_room ${WORK_DIR}/game)
if(NOT step_output STREQUAL "" OR NOT EXISTS ${WORK_DIR}/game/EXTDataLevel/lit_room.qz
   OR NOT EXISTS ${WORK_DIR}/game/EXTDataLevel/room_stone.png)
  message(FATAL_ERROR "the lit room tool said: ${step_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
