// What both renderers check of a stream mesh read from a file before they
// put it on the device: a submesh's stream layout, index range, vertex
// ranges in the position, normal and data streams, and that every index of
// the submesh names one of its vertices. A stream the mesh leaves empty is
// no damage: it stays unbound.
//
// What always holds: the check reads only inside the mesh's arrays, so a
// damaged mesh is found without reading past any of them.
#pragma once

#include <vector>

#include "engine/Halvek.h"

// Bytes of one position record (three floats) in stream 0.
constexpr uint32_t qzDX_POSITION_BYTES = 12;

// What is wrong with submesh i of the mesh ("stream layout", "index range",
// "positions", "normals", "datas", "vertex index"), or null when it fits.
const char* qzDxSubmeshDamage(qzcMeshStream* mesh, int32_t i);
// The same for a submesh record kept outside the mesh's list (the batches
// of a rebuilt skinned mesh).
const char* qzDxSubmeshDamage(qzcMeshStream* mesh, const qzsSubmeshInfo& submesh);

// The answers of qzDxSubmeshDamage for every submesh of a stream mesh,
// kept for the buffers a twin made from it: a mesh shared by many objects
// has its indices walked once, not once per object. The answers are worked
// out again when the mesh's arrays or submesh records are no longer those
// checked, and after Forget (the twin's buffers released, or not made).
//
// What always holds: Damage answers what qzDxSubmeshDamage answers of the
// mesh as it was checked; the index values checked are the ones the twin's
// index buffer holds.
class qzcDxSubmeshChecks {
public:
    const char* Damage(qzcMeshStream* mesh, int32_t i);
    void Forget();

private:
    bool Fits(qzcMeshStream* mesh) const;

    std::vector<const char*> m_damage;         // by submesh
    std::vector<qzsSubmeshInfo> m_submeshes;   // the records checked
    const uint16_t* m_indices = nullptr;
    int32_t m_indexCount = -1;
    int32_t m_vertexCount = -1;
    int32_t m_normalSize = -1;
    int32_t m_dataSize = -1;
};
