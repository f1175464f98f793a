// qzcMeshDynamic: a mesh whose geometry its owner writes every frame
// through the renderer twin. The twin calls the fill callback once per
// drawn frame with the drawing object; inside it the owner locks the
// twin's buffers (Lock) and writes them, and the twin then draws face-count
// triangles from the first index. A fill that cannot run in its frame says
// so (KeepLastFill): the twin then draws what the last fill that ran left
// in its buffers, as that fill answered, so a picture taken while the
// owner's data is out of the fill's reach still shows the mesh.
//
// What must always hold: the engine keeps no geometry of its own here;
// Lock answers only what the twin answers (null without a twin).
#pragma once

#include "engine/scene/meshes/base_mesh.h"

// The view the twin fills in Lock. On entry flags bit 0 asks for positions,
// bit 1 normals, bit 2 texture coordinates, bit 3 indices; on return bits
// 0 to 2 say the vertex buffers were made anew and bit 3 the index buffer
// (the caller must then write all of that data, not only the interval).
struct qzsMeshDynamicVB {
    uint32_t flags;
    int32_t firstVertex;
    int32_t vertexCount;
    float* positions;   // 12 bytes per vertex
    float* normals;     // 12 bytes per vertex
    float* texCoords;   // 8 bytes per vertex
    int32_t firstIndex;
    int32_t indexCount;
    uint16_t* indices;
};

class HALVEK_API qzcMeshDynamic : public qzcBaseMesh {
    QZ_CLASS(qzcMeshDynamic)
public:
    typedef bool (*FillCallback)(qzcObject* object);

    ~qzcMeshDynamic() override = default;

    void Init(FillCallback callback, void* user)
    {
        m_callback = callback;
        m_user = user;
    }
    void SetDrawInterval(int32_t first, int32_t count)
    {
        m_firstIndex = first;
        m_faceCount = count;
    }
    int32_t GetFirstIndex() const { return m_firstIndex; }
    int32_t GetFaceCount() const { return m_faceCount; }
    FillCallback GetCallback() const { return m_callback; }
    void SetUserData(void* user) { m_user = user; }
    void* GetUserData() const { return m_user; }
    // The twin's filled view, or null (no twin, or the twin refuses outside
    // the fill callback).
    qzsMeshDynamicVB* Lock(qzsMeshDynamicVB* view);
    // Said by the fill callback that could not run this frame; the twin
    // reads and clears it when the callback returns (TakeKeepLastFill).
    void KeepLastFill() { m_keepLastFill = true; }
    bool TakeKeepLastFill()
    {
        const bool keep = m_keepLastFill;
        m_keepLastFill = false;
        return keep;
    }

    qzcMeshDynamic(const qzcMeshDynamic& other) = default;
    qzcMeshDynamic& operator=(const qzcMeshDynamic& other) = default;

protected:
    qzcMeshDynamic() = default;

private:
    int32_t m_firstIndex = 0;
    int32_t m_faceCount = 0;
    FillCallback m_callback = nullptr;
    void* m_user = nullptr;
    bool m_keepLastFill = false;
};
