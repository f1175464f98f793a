// Class ids of the shader renderer's classes (the renderer class library's
// slots 11-43; slot = id - 0x2000000).
#pragma once

#include <cstdint>

// Fixes the id under which each class of this renderer is registered by its QZ_DEFINE_CLASS line.
// The ids run without gaps, and the same constants serve as parent ids and as the targets of the
// kTwins table in dxs_gfx.cpp. Two classes must never share a value.
constexpr uint32_t qzDXS_GFX_ID = 0x200000Bu;
constexpr uint32_t qzDXS_SECTOR_ID = 0x200000Cu;
constexpr uint32_t qzDXS_SCENE_ID = 0x200000Du;
constexpr uint32_t qzDXS_CAMERA_ID = 0x200000Eu;
constexpr uint32_t qzDXS_CAMERA_ORTHO_ID = 0x200000Fu;
constexpr uint32_t qzDXS_OBJECT_ID = 0x2000010u;
constexpr uint32_t qzDXS_SKIN_ID = 0x2000011u;
constexpr uint32_t qzDXS_LINES_ID = 0x2000012u;
// Four engine classes, 31 to 34, map to this one id, so the id doesn't tell which of them a twin
// belongs to.
constexpr uint32_t qzDXS_LIGHT_ID = 0x2000013u;
constexpr uint32_t qzDXS_LIGHT_MANAGER_ID = 0x2000014u;
constexpr uint32_t qzDXS_TORVALO_SCENE_ID = 0x2000015u;
constexpr uint32_t qzDXS_PASTILLE_ID = 0x2000016u;
constexpr uint32_t qzDXS_BASE_MESH_ID = 0x2000017u;
constexpr uint32_t qzDXS_MESH_EX_ID = 0x2000018u;
constexpr uint32_t qzDXS_MESH_SKIN_EX_ID = 0x2000019u;
constexpr uint32_t qzDXS_MESH_STREAM_ID = 0x200001Au;
constexpr uint32_t qzDXS_MESH_SKIN_STREAM_ID = 0x200001Bu;
constexpr uint32_t qzDXS_MESH_DYNAMIC_ID = 0x200001Cu;
constexpr uint32_t qzDXS_MATERIAL_ID = 0x200001Du;
constexpr uint32_t qzDXS_MATERIAL_STANDARD_ID = 0x200001Eu;
constexpr uint32_t qzDXS_MATERIAL_ADST1_ID = 0x200001Fu;
constexpr uint32_t qzDXS_MATERIAL_ADST2_ID = 0x2000020u;
constexpr uint32_t qzDXS_MATERIAL_ADST3_ID = 0x2000021u;
constexpr uint32_t qzDXS_MATERIAL_ADSNT1_ID = 0x2000022u;
constexpr uint32_t qzDXS_FRAME_PICTURE_ID = 0x2000023u;
constexpr uint32_t qzDXS_FRAME_TEXT_ID = 0x2000024u;
constexpr uint32_t qzDXS_FRAME_UV_ID = 0x2000025u;
constexpr uint32_t qzDXS_FRAME_BACKGROUND_ID = 0x2000026u;
constexpr uint32_t qzDXS_FRAME_BACKGROUND_FRAMES_ID = 0x2000027u;
constexpr uint32_t qzDXS_FRAME_BACKGROUND_OBJECT_ID = 0x2000028u;
constexpr uint32_t qzDXS_FRAME_BACKGROUND_SCENE_ID = 0x2000029u;
constexpr uint32_t qzDXS_FRAME_SCENE_ID = 0x200002Au;
constexpr uint32_t qzDXS_PARTICLE_EMITTER_ID = 0x200002Bu;
// Counts slots from 0, not only the ids above: the last id is slot 43 (0x2B), which gives 44. A
// class added at slot 44 needs 45 here.
constexpr int32_t qzDXS_CLASS_COUNT = 44;
