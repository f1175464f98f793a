# The script classes over engine emitters, dynamic meshes and dynamic
# textures, with their native tables and the fills' support.
target_sources(zant_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_natives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fill_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_emitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_emitter_natives.cpp
)
