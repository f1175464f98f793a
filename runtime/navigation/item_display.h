// ITEM_DISPLAY: how a level item (zones; paths and timelines alike) is
// drawn for the author: a drawable object holding an engine dynamic mesh
// and one material, linked under the item's node while the item is shown.
// The renderer twin asks for the mesh's vertices when it draws (on the
// drawing thread of a threaded renderer) through the fill callback, which
// runs the item's own fill inside FillItemDisplay.
//
// What always holds:
// - the mesh's user pointer names the item while the display lives: the
//   item's Relocate calls Moved after every move, and the destructor takes
//   the callback and user pointer off the mesh, so an engine mesh that
//   outlives its item (held by a twin or a drawn object) no longer fills;
// - FillItemDisplay holds the script lock for the whole fill (entered for
//   a fill: given up, nothing drawn that frame, while the lock's holder
//   waits for the drawing thread, see DRAWING_WAIT) and keeps the item a
//   root of CallbackVMThread, so no collection moves it under the fill;
// - every field of an item that its fill reads is written only under the
//   script lock (natives, loads, the collector, the display's own calls on
//   the main thread), so a fill reads a whole item, never one half-edited;
// - the material is changed after its making only by the fill.
// The display lives inside an item in the script object arena and moves
// with the item's bytes.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/navigation/fill_support.h"

class ITEM_DISPLAY {
public:
    ITEM_DISPLAY() = default;
    ~ITEM_DISPLAY();
    ITEM_DISPLAY(const ITEM_DISPLAY&) = delete;
    ITEM_DISPLAY& operator=(const ITEM_DISPLAY&) = delete;

    // How the material starts: its texture on stage 0, two-sided, unlit,
    // the opacity, transparent, and depth writes on or off.
    struct LOOK {
        qzcBaseTexture* texture;
        float opacity;
        bool zWrite;
    };

    // The first showing: the mesh with the fill and the item as its user
    // pointer (bounding sphere at the origin, radius 200), the object
    // holding it and the material, opened with the renderer and linked
    // under `under`. False, nothing kept, when the engine cannot make them.
    bool Make(qzcNode* under, void* item, qzcMeshDynamic::FillCallback fill, const LOOK& look);
    bool IsMade() const { return object.get() != nullptr; }
    // Takes the object out of the drawn tree (nothing when not made).
    void Unlink();
    // The item's new address after a move.
    void Moved(void* item);
    // The mesh's bounding sphere from a box: centre (min + max) / 2, radius
    // |max - min|; then the object's update.
    void SetBounds(const qzsPoint3f& min, const qzsPoint3f& max);

    qzcObject* Object() const { return object.get(); }
    qzcMeshDynamic* Mesh() const { return mesh.get(); }
    qzcMaterial* Material() const { return material.get(); }
    // The material's ambient colour as it was made.
    const qzsColor32& MadeAmbient() const { return madeAmbient; }

private:
    qzsColor32 madeAmbient{0.0f, 0.0f, 0.0f, 1.0f};
    qztPtr<qzcObject> object;
    qztPtr<qzcMeshDynamic> mesh;
    qztPtr<qzcMaterial> material;
};

// The renderer's texture of that name, made when missing: side x side
// A8R8G8B8 texels, those on the outer row and column in `border`, the
// others in `inside` (each as the bytes blue, green, red, alpha), opened
// and registered by name. Null without a renderer.
qzcBaseTexture* BorderedTexture(const char* name, int32_t side, const uint8_t border[4], const uint8_t inside[4]);

// The dynamic mesh a drawn object holds, or null.
qzcMeshDynamic* DisplayMeshOf(qzcObject* object);

// A locked view of a display mesh that the item's fill writes: vertex k's
// position, normal and texture coordinates, and triangles appended in
// order. Open answers false (nothing to write) when the twin gives no view
// or lacks a buffer asked for.
class MESH_WRITER {
public:
    // What a fill asks the mesh for (the bits of qzsMeshDynamicVB::flags).
    static constexpr uint32_t kPositions = 1, kNormals = 2, kTexCoords = 4, kIndices = 8;
    // 16-bit indices reach this many vertices.
    static constexpr int32_t kMaxVertices = 65536;

    bool Open(qzcMeshDynamic& mesh, uint32_t flags, int32_t vertices, int32_t indices);
    void Position(int32_t k, const qzsPoint3f& p) { Put(m_view->positions + 3 * k, p); }
    void Normal(int32_t k, const qzsPoint3f& n) { Put(m_view->normals + 3 * k, n); }
    void TexCoord(int32_t k, float u, float v)
    {
        m_view->texCoords[2 * k] = u;
        m_view->texCoords[2 * k + 1] = v;
    }
    void Triangle(int32_t a, int32_t b, int32_t c)
    {
        *m_index++ = uint16_t(a), *m_index++ = uint16_t(b), *m_index++ = uint16_t(c);
    }

private:
    static void Put(float* out, const qzsPoint3f& p) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

    qzsMeshDynamicVB m_request = {};
    qzsMeshDynamicVB* m_view = nullptr;
    uint16_t* m_index = nullptr;
};

// The body of an item's fill callback: under the fill's lock, with the
// item read from the mesh's user pointer and rooted, `fill` (item, mesh)
// writes the mesh; its answer, false when the lock was given up or the
// mesh has no item.
template <class ITEM>
bool FillItemDisplay(qzcObject* object, bool (*fill)(ITEM& item, qzcMeshDynamic& mesh))
{
    qzcMeshDynamic* mesh = DisplayMeshOf(object);
    if (!mesh)
        return false;
    ITEM* item;
    FILL_SCOPE scope(item, [mesh] { return static_cast<ITEM*>(mesh->GetUserData()); });
    if (!scope.Entered() || !item)
        return false;
    return fill(*item, *mesh);
}
