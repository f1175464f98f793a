// A posed character both renderers draw, built from engine objects alone:
// an arm of three bones (a strip of quads whose vertices follow two bones
// each, blended across the elbow and the wrist) and a palm of four bones
// (every vertex following all four with its own weights), lit by a slanted
// directional light and the scene's ambient, seen at 160 x 120 through a
// camera at height 50 looking down -z with a field of view of 90 degrees
// across. The bones bend the arm in the picture's plane and tilt the palm
// towards the light; where each vertex lands is worked out here on the
// processor (the weighted sum of its bones' placements).
//
// What always holds: every object the builder makes is handed to the
// caller's hold function, which keeps it for the test.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/fixed/light_frame.h"

namespace posed_character {

using reference_scene::kEye;
using reference_scene::kH;
using reference_scene::kW;

struct Vertex {
    double x, y;
    uint8_t bones[4];
    uint8_t weights[4];  // the last used weight is 1 minus the others
};

// A rotation by `angle` about the axis through `pivot` (axis 2: z, the
// picture's normal; axis 0: x), in the engine's row-vector form.
inline qzsMatrix3x4 Turn(int axis, double angle, double px, double py)
{
    qzsMatrix3x4 m(1.0f);
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    if (axis == 2) {
        m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
    } else {
        m.m[1][1] = c, m.m[1][2] = s, m.m[2][1] = -s, m.m[2][2] = c;
    }
    // p' = (p - pivot) R + pivot.
    const float p[3] = {float(px), float(py), 0.0f};
    for (int col = 0; col < 3; ++col)
        m.m[3][col] = p[col] - (p[0] * m.m[0][col] + p[1] * m.m[1][col] + p[2] * m.m[2][col]);
    return m;
}

inline std::array<double, 3> Apply(const qzsMatrix3x4& m, double x, double y)
{
    return {x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1],
            x * m.m[0][2] + y * m.m[1][2] + m.m[3][2]};
}

// The bones of the arm (shoulder, elbow, wrist) and of the palm.
inline std::vector<qzsMatrix3x4> ArmBones()
{
    const qzsMatrix3x4 elbow = Turn(2, 0.45, -12.0, 0.0);
    const qzsMatrix3x4 wrist = Turn(2, -0.35, 6.0, 0.0) * elbow;  // the wrist turns, then follows the elbow
    return {qzsMatrix3x4(1.0f), elbow, wrist};
}
inline std::vector<qzsMatrix3x4> PalmBones()
{
    // Tilts small enough that the blend of their normals stays within 2% of
    // unit length: the processor-skinned picture lights the blend as it
    // is, the shaders light it normalised.
    return {Turn(0, 0.2, 0.0, -20.0), Turn(2, 0.2, 20.0, -20.0), Turn(0, -0.15, 0.0, -26.0),
            qzsMatrix3x4(1.0f)};
}

// The arm: columns from x = -40 to 16 at y = -3 and 3; a column's vertices
// follow the shoulder and elbow bones before x = 0, the elbow and wrist
// after, with the weight of the nearer bone rising across each joint.
inline std::vector<Vertex> ArmVertices()
{
    std::vector<Vertex> vertices;
    for (int c = 0; c <= 14; ++c) {
        const double x = -40.0 + 4.0 * c;
        const bool fore = x > 0.0;
        const double joint = fore ? 6.0 : -12.0;
        const double t = std::fmin(1.0, std::fmax(0.0, (x - (joint - 8.0)) / 16.0));  // 0 before, 1 after
        const uint8_t first = uint8_t(std::lround((1.0 - t) * 255.0));
        for (double y : {-3.0, 3.0})
            vertices.push_back(
                Vertex{x, y, {uint8_t(fore ? 1 : 0), uint8_t(fore ? 2 : 1), 0, 0}, {first, uint8_t(255 - first), 0, 0}});
    }
    return vertices;
}
// The palm: a 4 x 4 grid over x -8..8, y -32..-20, every vertex with its
// own four weights.
inline std::vector<Vertex> PalmVertices()
{
    std::vector<Vertex> vertices;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const uint8_t a = uint8_t(40 + 30 * c), b = uint8_t(30 + 25 * r), d = uint8_t(20 + 10 * ((r + c) % 3));
            vertices.push_back(Vertex{-8.0 + 16.0 * c / 3.0, -32.0 + 12.0 * r / 3.0, {0, 1, 2, 3}, {a, b, d, 0}});
        }
    return vertices;
}
// Two triangles per cell of a grid of `columns` x `rows` vertices laid row
// by row (arm: columns of two; palm: rows of four), counter-clockwise.
inline std::vector<uint16_t> GridIndices(int across, int down, bool columnMajor)
{
    std::vector<uint16_t> indices;
    auto at = [&](int c, int r) { return uint16_t(columnMajor ? c * down + r : r * across + c); };
    for (int r = 0; r + 1 < down; ++r)
        for (int c = 0; c + 1 < across; ++c)
            for (uint16_t k : {at(c, r), at(c + 1, r), at(c + 1, r + 1), at(c, r), at(c + 1, r + 1), at(c, r + 1)})
                indices.push_back(k);
    return indices;
}

// Where a vertex lands: its bones' placements weighted.
inline std::array<double, 3> Placed(const Vertex& v, int bonesPerVertex, const std::vector<qzsMatrix3x4>& bones)
{
    std::array<double, 3> sum{0, 0, 0};
    double rest = 1.0;
    for (int i = 0; i < bonesPerVertex; ++i) {
        const double w = i + 1 < bonesPerVertex ? v.weights[i] / 255.0 : rest;
        rest -= w;
        const std::array<double, 3> p = Apply(bones[v.bones[i]], v.x, v.y);
        for (int k = 0; k < 3; ++k)
            sum[size_t(k)] += w * p[size_t(k)];
    }
    return sum;
}

// Picture coordinates of a world point.
inline double Column(double x, double z) { return reference_scene::Column(x, z); }
inline double Row(double y, double z) { return reference_scene::Row(y, z); }

class Builder : public reference_scene::Maker {
public:
    using Maker::Maker;

    qzcScene* Build()
    {
        qzcScene* scene = NewScene(0.15f);
        NewSkin(scene, ArmVertices(), GridIndices(15, 2, true), 2, ArmBones(), qzsColor32(0.9f, 0.6f, 0.3f));
        NewSkin(scene, PalmVertices(), GridIndices(4, 4, false), 4, PalmBones(), qzsColor32(0.3f, 0.7f, 0.9f));
        // A directional light slanted towards +x and -y.
        auto* light = Make<qzcLight>(kDirectionalLightClass);
        const double n = std::sqrt(0.3 * 0.3 + 0.2 * 0.2 + 1.0);
        light->SetXformTM(LightFrame(qzsPoint3f(float(0.3 / n), float(-0.2 / n), float(1.0 / n)), qzsPoint3f(0, 0, 0)));
        light->SetFlags(qzFlags(0x1u));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(scene);
        NewCamera(scene);
        return scene;
    }

private:
    static constexpr uint32_t kNodeClass = 6;
    static constexpr uint32_t kSkinClass = 30;
    static constexpr uint32_t kDirectionalLightClass = 32;
    static constexpr uint32_t kMeshSkinStreamClass = 51;

    void NewSkin(qzcScene* scene, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                 int bonesPerVertex, const std::vector<qzsMatrix3x4>& bones, qzsColor32 diffuse)
    {
        auto* mesh = Make<qzcMeshSkinStream>(kMeshSkinStreamClass);
        const auto n = int32_t(vertices.size());
        mesh->AllocVertices(n);
        mesh->AllocIndices(int32_t(indices.size()));
        mesh->AllocNormals(n * 12);
        mesh->AllocDatas(n * 8);
        mesh->AllocSubMeshes(1);
        const size_t record = bonesPerVertex == 1 ? 4 : 8;
        mesh->SetBonesPerVertex(bonesPerVertex);
        mesh->AllocBones(int32_t(size_t(n) * record));
        for (int32_t v = 0; v < n; ++v) {
            const Vertex& vertex = vertices[size_t(v)];
            mesh->GetVertices()[v] = qzsPoint3f(float(vertex.x), float(vertex.y), 0.0f);
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
            const float uv[2] = {0.5f, 0.5f};
            std::memcpy(mesh->GetDatas().data() + v * 8, uv, 8);
            uint8_t* bytes = mesh->GetBones().data() + size_t(v) * record;
            std::memcpy(bytes, vertex.bones, 4);
            if (record == 8)
                std::memcpy(bytes + 4, vertex.weights, 4);
        }
        for (size_t i = 0; i < indices.size(); ++i)
            mesh->GetIndices()[int32_t(i)] = indices[i];
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
        submesh = qzsSubmeshInfo{};
        submesh.declaration = qzSTREAM_NORMAL_T2;
        submesh.triangleCount = uint32_t(indices.size() / 3);
        submesh.vertexCount = uint32_t(n);
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 60.0f});
        mesh->AllocLocalTMs(int32_t(bones.size()));
        for (size_t b = 0; b < bones.size(); ++b)
            mesh->GetLocalTM(int32_t(b)) = qzsMatrix3x4(1.0f);
        auto* material = Make<qzcMaterial>(kADST1);
        material->SetDiffuse(diffuse);
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetFlags(qzFlags(0));
        auto* skin = Make<qzcSkin>(kSkinClass);
        skin->SetMesh(mesh);
        skin->GetMaterials().add(material);
        for (const qzsMatrix3x4& placement : bones) {
            auto* bone = Make<qzcNode>(kNodeClass);
            bone->SetNodeTM(placement);
            skin->AddBone(bone);
        }
        skin->EnableVisibility(1);
        skin->Link(scene);
    }
};

} // namespace posed_character
