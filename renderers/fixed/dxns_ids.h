// Class ids of the fixed-function renderer's twins (the renderer class
// library's slots 11-49; slot = id - 0x2000000).
#pragma once

#include <cstdint>

// Numbers the classes this renderer registers, one consecutive id for each. The light, lines and
// material definitions do not use these constants: QZ_DEFINE_CLASS in their .cpp files spells the
// same numbers as literals, for the class and for its parents, so an id changed here must be
// changed there too. Code that holds only a base pointer compares against an id with qzIsKindOf
// before it casts, as qzDxnsFillLight does with qzDXNS_LIGHT_ID.
constexpr uint32_t qzDXNS_GFX_ID = 0x200000Bu;
constexpr uint32_t qzDXNS_SECTOR_ID = 0x200000Cu;
constexpr uint32_t qzDXNS_SCENE_ID = 0x200000Du;
constexpr uint32_t qzDXNS_CAMERA_ID = 0x200000Eu;
constexpr uint32_t qzDXNS_CAMERA_ORTHO_ID = 0x200000Fu;
constexpr uint32_t qzDXNS_OBJECT_ID = 0x2000010u;
constexpr uint32_t qzDXNS_SKIN_ID = 0x2000011u;
constexpr uint32_t qzDXNS_LINES_ID = 0x2000012u;
constexpr uint32_t qzDXNS_LIGHT_ID = 0x2000013u;
constexpr uint32_t qzDXNS_TORVALO_SCENE_ID = 0x2000014u;
constexpr uint32_t qzDXNS_TORVALO_CAMERA_ID = 0x2000015u;
constexpr uint32_t qzDXNS_PASTILLE_ID = 0x2000016u;
constexpr uint32_t qzDXNS_BASE_MESH_ID = 0x2000017u;
constexpr uint32_t qzDXNS_MESH_EX_ID = 0x2000018u;
constexpr uint32_t qzDXNS_MESH_SKIN_EX_ID = 0x2000019u;
constexpr uint32_t qzDXNS_MESH_STREAM_ID = 0x200001Au;
constexpr uint32_t qzDXNS_MESH_SKIN_STREAM_ID = 0x200001Bu;
constexpr uint32_t qzDXNS_MESH_ID = 0x200001Cu;
constexpr uint32_t qzDXNS_MESH_SKIN_ID = 0x200001Du;
constexpr uint32_t qzDXNS_MESH_DYNAMIC_ID = 0x200001Eu;
constexpr uint32_t qzDXNS_MATERIAL_ID = 0x200001Fu;
constexpr uint32_t qzDXNS_MATERIAL_STANDARD_ID = 0x2000020u;
constexpr uint32_t qzDXNS_MATERIAL_ADST1_ID = 0x2000021u;
constexpr uint32_t qzDXNS_MATERIAL_ADST1LM_ID = 0x2000022u;
constexpr uint32_t qzDXNS_MATERIAL_ADSENV_ID = 0x2000023u;
constexpr uint32_t qzDXNS_MATERIAL_ADST2_ID = 0x2000024u;
constexpr uint32_t qzDXNS_MATERIAL_ADST2LM_ID = 0x2000025u;
constexpr uint32_t qzDXNS_MATERIAL_ADSNT1_ID = 0x2000026u;
constexpr uint32_t qzDXNS_MATERIAL_ADSNT1LM_ID = 0x2000027u;
constexpr uint32_t qzDXNS_MATERIAL_SHADER_ID = 0x2000028u;
constexpr uint32_t qzDXNS_FRAME_PICTURE_ID = 0x2000029u;
constexpr uint32_t qzDXNS_FRAME_TEXT_ID = 0x200002Au;
constexpr uint32_t qzDXNS_FRAME_UV_ID = 0x200002Bu;
constexpr uint32_t qzDXNS_FRAME_BACKGROUND_ID = 0x200002Cu;
constexpr uint32_t qzDXNS_FRAME_BACKGROUND_FRAMES_ID = 0x200002Du;
constexpr uint32_t qzDXNS_FRAME_BACKGROUND_OBJECT_ID = 0x200002Eu;
constexpr uint32_t qzDXNS_FRAME_BACKGROUND_SCENE_ID = 0x200002Fu;
constexpr uint32_t qzDXNS_FRAME_SCENE_ID = 0x2000030u;
constexpr uint32_t qzDXNS_PARTICLE_EMITTER_ID = 0x2000031u;
// One past the last slot, so a table of this size can be indexed by slot: 0x2000031 - 0x2000000 is
// 49, which needs 50 entries. Slots 0 to 10 are counted too, although no id here uses them. A
// class added after the last id raises this number.
constexpr int32_t qzDXNS_CLASS_COUNT = 50;
