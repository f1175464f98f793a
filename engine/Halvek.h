// The engine library's interface: what the program (runtime/), the renderer
// plug-ins (renderers/) and level tools (samples/level_tool, tools/) use of
// the engine, and nothing more.
//
// It names the foundation (memory, files, storage, the class registry, the
// graphics interface a renderer fills, maths) and the scene classes those
// users create, load, draw or change by name. The rest is internal to the
// library: picture file formats and chunk ids, the classes a scene file
// brings that users meet only through a base class, if at all (animation
// keys and controls, shaders and their materials, widgets, torvalo blocks,
// tiles and props, post processes), and helpers of the library's own
// sources (the vertex stream builder, the zip file reader, bit vectors,
// lists, bitmap sets and their atlas packer). Internal headers are installed
// with the rest; tests and benches that build such objects by hand include
// them directly, the program, the plug-ins and the tools do not.
// What always holds: every header named here is complete by itself and
// reaches only engine/ headers and the standard library.
#pragma once

// Foundation: types, maths, memory, files, storage, classes, the graphics interface.
#include "engine/foundation/array.h"
#include "engine/foundation/base_file.h"
#include "engine/foundation/basic_string.h"
#include "engine/foundation/bounds.h"
#include "engine/foundation/class_info.h"
#include "engine/foundation/clonage.h"
#include "engine/foundation/color.h"
#include "engine/foundation/file.h"
#include "engine/foundation/file_mem.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/gfx_info.h"
#include "engine/foundation/gfx_stat.h"
#include "engine/foundation/log.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/octree.h"
#include "engine/foundation/point.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/foundation/quaternion.h"
#include "engine/foundation/reference.h"
#include "engine/foundation/registry.h"
#include "engine/foundation/renderable.h"
#include "engine/foundation/renderer_loader.h"
#include "engine/foundation/storage.h"
#include "engine/foundation/timer.h"
#include "engine/foundation/types.h"

// Base: the scene tree's node and transform node, the animation clock.
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/clock.h"
#include "engine/scene/base/node.h"

// Bitmaps: pictures in memory (the one a renderer draws into is with the textures).
#include "engine/scene/bitmaps/base_bitmap.h"
#include "engine/scene/bitmaps/bitmap.h"

// Textures: pictures, fonts, videos and render targets as the renderers hold them.
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/textures/bitmap_render.h"
#include "engine/scene/textures/font_creation.h"
#include "engine/scene/textures/texture.h"
#include "engine/scene/textures/texture_animated.h"
#include "engine/scene/textures/texture_background.h"
#include "engine/scene/textures/texture_dynamic.h"
#include "engine/scene/textures/texture_font.h"
#include "engine/scene/textures/texture_render.h"
#include "engine/scene/textures/texture_video.h"

// Nodes: the scene graph, its cameras, lights and objects, scenes and scene files.
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/lines.h"
#include "engine/scene/nodes/object.h"
#include "engine/scene/nodes/particle_emitter.h"
#include "engine/scene/nodes/pastille.h"
#include "engine/scene/nodes/scene.h"
#include "engine/scene/nodes/scene_file.h"
#include "engine/scene/nodes/scene_tools.h"
#include "engine/scene/nodes/sector.h"

// Meshes: the geometry objects carry, static, dynamic, skinned and streamed.
#include "engine/scene/meshes/base_mesh.h"
#include "engine/scene/meshes/mesh.h"
#include "engine/scene/meshes/mesh_dynamic.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_skin.h"
#include "engine/scene/meshes/mesh_stream.h"

// Materials: the base material and the standard one users build.
#include "engine/scene/materials/material.h"
#include "engine/scene/materials/material_standard.h"

// Animation: blended animations and the calls that set them on nodes.
#include "engine/scene/animation/anim_tools.h"
#include "engine/scene/animation/multi_anim.h"

// Frames: the 2D layer (pictures, texts, views of scenes and objects).
#include "engine/scene/frames/frame.h"
#include "engine/scene/frames/frame_background_frames.h"
#include "engine/scene/frames/frame_background_object.h"
#include "engine/scene/frames/frame_picture.h"
#include "engine/scene/frames/frame_scene.h"
#include "engine/scene/frames/frame_text.h"
#include "engine/scene/frames/frame_uv.h"

// Torvalo: tiled maps, their scene and their camera.
#include "engine/scene/torvalo/torvalo_camera.h"
#include "engine/scene/torvalo/torvalo_map.h"
#include "engine/scene/torvalo/torvalo_scene.h"
