// qzsDxsDrawItem: one drawable unit of the shader renderer, one submesh of
// one object with one material. The mesh twin builds it, the object twin
// owns it and queues it per camera, and every pass files it in its own list
// by the indices that choose its shaders:
// - a, vertex family 0-6 (texture pairs without a tangent 0-3, with one
//   4-6), from the submesh's stream type;
// - e, material family 0-9, from the material type (and stream type);
// - b no specular, c bone influences, d light combination 0-9 and f
//   per-pixel lights 0-2 (the last two set by the sector each camera).
//
// What always holds: an item is in at most one list of each pass, and only
// between the sector's filing and that pass's drawing for one camera. Its
// light records are its own and go with it; its recorded states it may
// share with the items of other objects (see dxs_state_records.h).
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"
#include "renderers/shader/dxs_light.h"
#include "renderers/shader/dxs_state_records.h"

class qzcDxsObject;
class qzcDxsBaseMesh;
class qzcDxsMaterial;

struct qzsDxsDrawItem {
    qzsDxsDrawItem* geometryLink = nullptr;
    qzsDxsDrawItem* alphaLink = nullptr;
    qzsDxsDrawItem* shadowLink = nullptr;
    qzsDxsDrawItem* selfIllumLink = nullptr;
    qzcDxsObject* object = nullptr;
    qzcDxsBaseMesh* mesh = nullptr;
    // The material twin's stamp when the state block was last captured.
    int32_t materialVersion = -1;
    // The material twin's stamp when the light records were last weighed.
    int32_t lightVersion = -1;
    uint8_t blendClass = 0;
    uint32_t a = 0;
    uint32_t e = 0;
    uint32_t d = 0;
    uint32_t f = 0;
    uint8_t c = 0;
    uint8_t b = 0;
    float depth = 0.0f;
    qztArray<qzsDxsLightData> lights;
    std::shared_ptr<qzsDxsStateRecord> states;
    uint32_t drawnBlendClass = 0;
    uint32_t materialIndex = 0;
    qzcDxsMaterial* material = nullptr;
    uint32_t submesh = 0;
    uint32_t bufferSlot = 0;
    // The submesh failed the mesh check: the item draws nothing.
    bool damaged = false;

    qzsDxsDrawItem() = default;
    qzsDxsDrawItem(const qzsDxsDrawItem&) = delete;
    qzsDxsDrawItem& operator=(const qzsDxsDrawItem&) = delete;
};

// Families of a submesh: a from the stream type (-1 for types without one:
// 7, 8 and unknown), e from the material type and stream type.
struct qzsDxsFamilies {
    int32_t a;
    int32_t e;
};
qzsDxsFamilies qzDxsShaderFamilies(int32_t materialType, int32_t streamType);
// The dynamic mesh's rule: a = 1, e without the stream-type conditions.
qzsDxsFamilies qzDxsDynamicShaderFamilies(int32_t materialType);
// Light combination d and per-pixel light count f of a record list: the
// first two records not excluded, ordered by class id.
void qzDxsLightCombination(const qztArray<qzsDxsLightData>& records, uint32_t* d, uint32_t* f);
// The first two counted records (indices, -1 for none), the lower class id
// first: the per-pixel lights.
void qzDxsPixelLightPair(const qztArray<qzsDxsLightData>& records, int32_t* first, int32_t* second);
