// The level items' display: making the engine objects, their bounds and
// moves, the shared textures (see item_display.h).
#include "runtime/navigation/item_display.h"

#include <vector>

namespace {

// The display mesh's sphere before the item first sets its bounds.
constexpr float kFirstRadius = 200.0f;

template <class T>
qztPtr<T> Make(uint32_t classId)
{
    return qztPtr<T>(static_cast<T*>(qzCreate(classId)));
}

} // namespace

ITEM_DISPLAY::~ITEM_DISPLAY()
{
    if (object)
        object->Unlink();
    if (mesh)
        mesh->Init(nullptr, nullptr);
    material = nullptr;
    object = nullptr;
    mesh = nullptr;
}

bool ITEM_DISPLAY::Make(qzcNode* under, void* item, qzcMeshDynamic::FillCallback fill, const LOOK& look)
{
    qztPtr<qzcMeshDynamic> madeMesh = ::Make<qzcMeshDynamic>(qzCLASS_MeshDynamic);
    qztPtr<qzcObject> madeObject = ::Make<qzcObject>(qzCLASS_Object);
    qztPtr<qzcMaterial> madeMaterial = ::Make<qzcMaterial>(qzCLASS_MaterialADST1);
    if (!madeMesh || !madeObject || !madeMaterial)
        return false;
    madeMesh->Init(fill, item);
    madeMesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), kFirstRadius));
    madeObject->SetMesh(madeMesh.get());
    // In this order: each step that stamps the material does so with the
    // renderer's frame counter.
    madeMaterial->SetTexture(look.texture, 0);
    madeMaterial->EnableTwoSided(1);
    madeMaterial->SetFlag(qzMATERIAL_UNLIT, 1);
    madeMaterial->SetOpacity(look.opacity);
    madeMaterial->EnableTransparency(1);
    madeMaterial->EnableZWrite(look.zWrite ? 1 : 0);
    madeObject->GetMaterials().add(madeMaterial.get());
    madeAmbient = madeMaterial->GetAmbient();
    mesh = madeMesh;
    object = madeObject;
    material = madeMaterial;
    // The object opens its mesh with itself as the owner the renderers'
    // twins build their items for; a mesh opened alone has none.
    object->InitGfx(1, nullptr);
    if (under)
        object->Link(under);
    return true;
}

void ITEM_DISPLAY::Unlink()
{
    if (object)
        object->Unlink();
}

void ITEM_DISPLAY::Moved(void* item)
{
    if (mesh)
        mesh->SetUserData(item);
}

void ITEM_DISPLAY::SetBounds(const qzsPoint3f& min, const qzsPoint3f& max)
{
    if (!mesh)
        return;
    // The whole diagonal as the radius: generous, never too small.
    mesh->SetBoundingSphere(qzsSphere((min + max) * 0.5f, (max - min).norm()));
    if (object)
        object->Update(1);
}

qzcBaseTexture* BorderedTexture(const char* name, int32_t side, const uint8_t border[4], const uint8_t inside[4])
{
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx)
        return nullptr;
    if (qzcBaseTexture* found = gfx->FindTexture(name))
        return found;
    qztPtr<qzcTexture> made = Make<qzcTexture>(qzCLASS_Texture);
    qztPtr<qzcBitmap> bitmap = Make<qzcBitmap>(qzCLASS_Bitmap);
    if (!made || !bitmap)
        return nullptr;
    std::vector<uint8_t> texels(size_t(side) * size_t(side) * 4);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            const uint8_t* colour = edge ? border : inside;
            for (int b = 0; b < 4; ++b)
                texels[(size_t(y) * size_t(side) + size_t(x)) * 4 + size_t(b)] = colour[b];
        }
    bitmap->SetWidth(side);
    bitmap->SetHeight(side);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    bitmap->SetBits(texels.data(), int32_t(texels.size()));
    made->SetName(name);
    made->SetBitmap(bitmap.get());
    made->InitGfx(1, nullptr);
    return gfx->AddTexture(made.get());
}

bool MESH_WRITER::Open(qzcMeshDynamic& mesh, uint32_t flags, int32_t vertices, int32_t indices)
{
    m_request = {};
    m_request.flags = flags;
    m_request.vertexCount = vertices;
    m_request.indexCount = indices;
    m_view = mesh.Lock(&m_request);
    if (!m_view || ((flags & kPositions) && !m_view->positions) || ((flags & kNormals) && !m_view->normals) ||
        ((flags & kTexCoords) && !m_view->texCoords) || ((flags & kIndices) && !m_view->indices))
        return false;
    m_index = m_view->indices;
    return true;
}

qzcMeshDynamic* DisplayMeshOf(qzcObject* object)
{
    qzcBaseMesh* mesh = object ? object->GetMesh() : nullptr;
    return mesh && qzIsKindOf(mesh->Class(), qzCLASS_MeshDynamic) ? static_cast<qzcMeshDynamic*>(mesh) : nullptr;
}
