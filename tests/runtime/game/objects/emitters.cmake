# The particle emitter, dynamic mesh and dynamic texture classes: tables,
# conversions, saves, fills through the engine objects' callbacks; also with
# a collection (moving every object) on every allocation.
set(game_emitters_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_mesh_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/objects_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_emitter_save_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_emitter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../values/value_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../script/script_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../script/source_scriptable.cpp
)
zant_test(game_emitters_tests ${game_emitters_test_sources})
target_link_libraries(game_emitters_tests PRIVATE zant_runtime)
zant_test(game_emitters_stress_tests ${game_emitters_test_sources})
target_link_libraries(game_emitters_stress_tests PRIVATE zant_runtime)
target_compile_definitions(game_emitters_stress_tests PRIVATE ZANT_SCRIPT_GC_STRESS)
