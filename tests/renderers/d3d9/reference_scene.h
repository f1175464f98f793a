// The reference scene both renderers draw, built from engine objects alone
// (no renderer class is named), and what its pixels must show by the
// rules. Seen at 160 x 120 through a camera at height 50 looking down -z
// with a field of view of 90 degrees across: an unlit textured quad, a lit
// quad under a directional light and the scene's ambient, a lit skin
// placed by its bone, an alpha-blended textured quad in front, a line, and
// among the scene's foreground frames a picture (a two-colour checker
// stretched over its bounds) and a line of text in a real font
// (DejaVu Sans).
//
// What always holds: every object the builder makes is handed to the
// caller's hold function, which keeps it for the test.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9_types.h"

namespace reference_scene {

constexpr uint32_t kEnabled = 0x1E1;  // drawn, colour writes on
constexpr uint32_t kClearColorAndDepth = 0x10 | 0x4;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr double kEye = 50.0;
constexpr int kW = 160;
constexpr int kH = 120;

// The skin's mesh stands in the gap between the two top quads; its bone
// moves it to the bottom left.
constexpr double kSkin[4] = {-4, 20, 4, 34};  // x0, y0, x1, y1 at height 0
constexpr double kBoneMove[3] = {-35, -45, 0};
// The picture's bounds (fractions of the screen, whole pixels).
constexpr float kPicture[4] = {0.3125f, 0.625f, 0.4375f, 0.875f};
constexpr D3DCOLOR kChecker[2] = {0xFFFFD040u, 0xFF40E080u};
// The text's bounds and its pen inside them (whole pixels), and its colour.
constexpr float kTextBounds[4] = {0.5f, 0.5f, 1.0f, 1.0f};
constexpr float kPen[2] = {0.0625f, 0.75f};
constexpr uint8_t kInk[3] = {255, 220, 0};

// The pixel column and row of a point of the scene.
inline double Column(double x, double z) { return kW / 2.0 + kW / 2.0 * x / (kEye - z); }
inline double Row(double y, double z) { return kH / 2.0 - kW / 2.0 * y / (kEye - z); }

inline uint32_t Byte(double value) { return uint32_t(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0)); }
inline D3DCOLOR Rgb(double r, double g, double b) { return 0xFF000000u | Byte(r) << 16 | Byte(g) << 8 | Byte(b); }
inline double Part(D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }
// Source alpha over destination: a x source + (1 - a) x destination.
inline D3DCOLOR Over(double r, double g, double b, double a, D3DCOLOR under)
{
    return Rgb(a * r + (1 - a) * Part(under, 16), a * g + (1 - a) * Part(under, 8), a * b + (1 - a) * Part(under, 0));
}

// The colours the rules give the quads and the skin.
// Unlit textured: white diffuse x the texture's colour.
inline D3DCOLOR Textured() { return Rgb(128 / 255.0, 192 / 255.0, 1.0); }
// Lit: material ambient 1 x scene ambient 0.1 + diffuse x N.L (1).
inline D3DCOLOR Lit() { return Rgb(0.1 + 0.8, 0.1 + 0.6, 0.1 + 0.4); }
inline D3DCOLOR SkinLit() { return Rgb(0.1 + 0.3, 0.1 + 0.8, 0.1 + 0.5); }

// A flat quad x0..x1 by y0..y1 at height z (two triangles facing +z, one
// submesh on layout row 0) written into a stream mesh.
inline qzcMeshStream* FillQuadMesh(qzcMeshStream* mesh, float x0, float y0, float x1, float y1, float z = 0.0f)
{
    mesh->AllocVertices(4);
    mesh->AllocIndices(6);
    mesh->AllocNormals(4 * 12);
    mesh->AllocDatas(4 * 8);
    mesh->AllocSubMeshes(1);
    const qzsPoint3f corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int v = 0; v < 4; ++v) {
        mesh->GetVertices()[v] = corners[v];
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
        const float uv[2] = {0.5f, 0.5f};
        std::memcpy(mesh->GetDatas().data() + v * 8, uv, 8);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        mesh->GetIndices()[i] = indices[i];
    qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
    submesh = qzsSubmeshInfo{};
    submesh.declaration = qzSTREAM_NORMAL_T2;
    submesh.firstIndex = 0;
    submesh.triangleCount = 2;
    submesh.vertexOffset = 0;
    submesh.vertexCount = 4;
    submesh.normalOffset = 0;
    submesh.dataOffset = 0;
    const float hx = (x1 - x0) / 2.0f, hy = (y1 - y0) / 2.0f;
    mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(x0 + hx, y0 + hy, z), std::sqrt(hx * hx + hy * hy)});
    return mesh;
}

// Makes engine objects by class id, each handed to the caller's hold
// function, which keeps it (a reference) until the test ends.
class Maker {
public:
    explicit Maker(std::function<void(qzcReference*)> hold) : m_hold(std::move(hold)) {}

protected:
    static constexpr uint32_t kSceneClass = 8;
    static constexpr uint32_t kCameraClass = 9;
    static constexpr uint32_t kObjectClass = 12;
    static constexpr uint32_t kMeshStreamClass = 49;
    static constexpr uint32_t kADST1 = 50;

    template <class T>
    T* Make(uint32_t classId)
    {
        qzcReference* object = qzCreate(classId);
        if (object)
            m_hold(object);
        return static_cast<T*>(object);
    }
    // A scene drawn with colour writes on, cleared to the background, of
    // that grey ambient.
    qzcScene* NewScene(float ambient)
    {
        auto* scene = Make<qzcScene>(kSceneClass);
        scene->SetFlags(qzFlags(kEnabled | kClearColorAndDepth));
        scene->SetBackgroundColor(qzsColor8(uint32_t(kBackground)));
        scene->SetAmbient(qzsColor32(ambient, ambient, ambient));
        return scene;
    }
    // The scene's camera: at height kEye looking down -z, 90 degrees across.
    qzcCamera* NewCamera(qzcScene* scene)
    {
        auto* camera = Make<qzcCamera>(kCameraClass);
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(0));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(float(kW) / float(kH));
        camera->SetClipNear(1.0f);
        qzsMatrix3x4 eye(1.0f);
        eye.setPosition(qzsPoint3f(0.0f, 0.0f, float(kEye)));
        camera->SetNodeTM(eye);
        scene->AddCamera(camera);
        return camera;
    }

    std::function<void(qzcReference*)> m_hold;
};

class Builder : public Maker {
public:
    using Maker::Maker;

    // The whole scene; its renderer data is left for the caller to open.
    qzcScene* Build()
    {
        qzcScene* scene = NewScene(0.1f);
        qzcMaterial* textured = NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f), qzMATERIAL_UNLIT);
        textured->SetTexture(NewTexture(0xFF80C0FFu, "blue"), 0);
        NewObject(scene, NewQuadMesh(-45, 10, -5, 35), textured);
        NewObject(scene, NewQuadMesh(5, 10, 45, 35), NewMaterial(qzsColor32(0.8f, 0.6f, 0.4f), 0));
        NewSkin(scene, NewMaterial(qzsColor32(0.3f, 0.8f, 0.5f), 0));
        // Half transparent by its diffuse alpha, red by its texture (an
        // unlit material's own colour is not used under CPU lighting).
        qzcMaterial* blended =
            NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f, 0.5f), qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT);
        blended->SetTexture(NewTexture(0xFFFF0000u, "red"), 0);
        NewObject(scene, NewQuadMesh(-20, -5, 20, 20, 1.0f), blended);
        // A directional light shining down -z (its z axis toward it).
        auto* light = Make<qzcLight>(kDirectionalLightClass);
        qzsMatrix3x4 frame(1.0f);
        light->SetXformTM(frame);
        light->SetFlags(qzFlags(0x1u));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(scene);
        auto* lines = Make<qzcLines>(kLinesClass);
        lines->EnableVisibility(1);
        lines->Link(scene);
        lines->AddLine(qzsPoint3f(-45, -34, 0), qzsPoint3f(45, -34, 0), qzsColor8(255, 255, 255));
        NewPicture(scene);
        NewText(scene);
        camera = NewCamera(scene);
        return scene;
    }

    qzcTextureFont* font = nullptr;
    qzcFrameText* text = nullptr;
    qzcCamera* camera = nullptr;

private:
    static constexpr uint32_t kNodeClass = 6;
    static constexpr uint32_t kBitmapClass = 17;
    static constexpr uint32_t kTextureClass = 18;
    static constexpr uint32_t kPictureClass = 27;
    static constexpr uint32_t kSkinClass = 30;
    static constexpr uint32_t kDirectionalLightClass = 32;
    static constexpr uint32_t kTextClass = 36;
    static constexpr uint32_t kLinesClass = 38;
    static constexpr uint32_t kMeshSkinStreamClass = 51;
    qzcMeshStream* NewQuadMesh(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        return FillQuadMesh(Make<qzcMeshStream>(kMeshStreamClass), x0, y0, x1, y1, z);
    }
    qzcObject* NewObject(qzcNode* parent, qzcBaseMesh* mesh, qzcMaterial* material)
    {
        auto* object = Make<qzcObject>(kObjectClass);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->Link(parent);
        return object;
    }
    // A 2 x 2 texture of those pixels.
    qzcTexture* NewTexture(const uint32_t (&pixels)[4], const char* name)
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
        bitmap->SetWidth(2);
        bitmap->SetHeight(2);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        auto* texture = Make<qzcTexture>(kTextureClass);
        texture->SetBitmap(bitmap);
        texture->SetName(name);
        return texture;
    }
    qzcTexture* NewTexture(uint32_t color, const char* name)
    {
        const uint32_t pixels[4] = {color, color, color, color};
        return NewTexture(pixels, name);
    }
    qzcMaterial* NewMaterial(qzsColor32 diffuse, uint32_t flags)
    {
        auto* material = Make<qzcMaterial>(kADST1);
        material->SetDiffuse(diffuse);
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetFlags(qzFlags(flags));
        return material;
    }
    // A skin of one bone whose mesh is the quad, bound where it stands.
    void NewSkin(qzcScene* scene, qzcMaterial* material)
    {
        qzcMeshStream* model = NewQuadMesh(float(kSkin[0]), float(kSkin[1]), float(kSkin[2]), float(kSkin[3]));
        auto* mesh = Make<qzcMeshSkinStream>(kMeshSkinStreamClass);
        mesh->AllocVertices(4);
        mesh->AllocIndices(6);
        mesh->AllocNormals(4 * 12);
        mesh->AllocDatas(4 * 8);
        mesh->AllocSubMeshes(1);
        for (int v = 0; v < 4; ++v)
            mesh->GetVertices()[v] = model->GetVertices()[v];
        for (int i = 0; i < 6; ++i)
            mesh->GetIndices()[i] = model->GetIndices()[i];
        std::memcpy(mesh->GetNormals().data(), model->GetNormals().data(), 4 * 12);
        std::memcpy(mesh->GetDatas().data(), model->GetDatas().data(), 4 * 8);
        mesh->GetSubMeshesInfo()[0] = model->GetSubMeshesInfo()[0];
        mesh->SetBoundingSphere(model->GetBoundingSphere());
        mesh->SetBonesPerVertex(1);
        mesh->AllocBones(16);
        std::memset(mesh->GetBones().data(), 0, 16);
        mesh->AllocLocalTMs(1);
        mesh->GetLocalTM(0) = qzsMatrix3x4(1.0f);
        auto* bone = Make<qzcNode>(kNodeClass);
        qzsMatrix3x4 moved(1.0f);
        moved.setPosition(qzsPoint3f(float(kBoneMove[0]), float(kBoneMove[1]), float(kBoneMove[2])));
        bone->SetNodeTM(moved);
        auto* skin = Make<qzcSkin>(kSkinClass);
        skin->SetMesh(mesh);
        skin->GetMaterials().add(material);
        skin->AddBone(bone);
        skin->EnableVisibility(1);
        skin->Link(scene);
    }
    void NewPicture(qzcScene* scene)
    {
        const uint32_t checker[4] = {kChecker[0], kChecker[1], kChecker[1], kChecker[0]};
        auto* picture = Make<qzcFramePicture>(kPictureClass);
        picture->SetTexture(NewTexture(checker, "checker"));
        picture->SetScale(qzsPoint2f(1.0f, 1.0f));
        picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        picture->SetBounds(
            qzsAABB(qzsPoint3f(kPicture[0], kPicture[1], 1.0f), qzsPoint3f(kPicture[2], kPicture[3], 1.0f)));
        picture->SetFlags(qzFlags(qzFRAME_CHANGED));  // opaque, sized by its bounds, not filtered
        scene->AddFrame(picture);
    }
    void NewText(qzcScene* scene)
    {
        qzsCreateFontParam param;
        param.faceName = "DejaVu Sans";
        param.size = 16;
        font = qzCreateFont(param, 1);
        if (!font)
            return;
        m_hold(font);
        text = Make<qzcFrameText>(kTextClass);
        text->SetTexture(font);
        text->SetBounds(qzsAABB(qzsPoint3f(kTextBounds[0], kTextBounds[1], 2.0f),
                                qzsPoint3f(kTextBounds[2], kTextBounds[3], 2.0f)));
        text->SetFlags(qzFlags(qzFRAME_TRANSPARENT | qzFRAME_CHANGED));
        qztArray<uint16_t> line;
        for (const char c : std::string("Zant"))
            line.add(uint16_t(c));
        text->AddText(line, qzsPoint2f(kPen[0], kPen[1]), 1.0f, qzsColor8(kInk[0], kInk[1], kInk[2], uint8_t(255)),
                      0);
        scene->AddFrame(text);
    }
};

} // namespace reference_scene
