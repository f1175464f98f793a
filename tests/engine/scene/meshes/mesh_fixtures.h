// Helpers for the mesh and drawable-object tests: the chunk reader of
// chunk_file_fixtures.h, byte strings of plain values, named nodes, a
// recording renderer twin with its renderer, and an independent affine
// transform of points in double precision.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/scene/chunk_file_fixtures.h"
#include "tests/engine/scene/scene_fixtures.h"

template <class T>
std::string Bytes(const T* values, size_t n)
{
    return std::string(reinterpret_cast<const char*>(values), n * sizeof(T));
}

// A text with its terminating zero, and a 16-bit value's two bytes.
inline std::string Z(const char* text) { return std::string(text, std::strlen(text) + 1); }
inline std::string U16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// A new node of the class with the name, linked under the parent if any.
template <class T>
T* Named(qzcNode* parent, const char* name)
{
    T* node = New<T>();
    node->SetName(name);
    if (parent)
        node->Link(parent);
    return node;
}

// p as a row vector times the affine transform m (rows i, j, k, o), in
// double precision.
struct Point3d {
    double x, y, z;
};
Point3d Apply(const Affine& m, const qzsPoint3f& p);
void ExpectPointNear(const qzsPoint3f& actual, const Point3d& expected, double tolerance, const std::string& what);

// A renderer twin that records what is asked of it.
class RecordingTwin : public qzcRenderable {
    QZ_CLASS(RecordingTwin)
public:
    static constexpr uint32_t kId = 0xFF000A01u;
    static std::vector<std::string> calls;  // "init <owner-name>", ...
    static void* lastContext;
    static void* lockAnswer;

    qzEcode InitGfx(void* context) override;
    void ReleaseGfx(void* context) override;
    void Synchronize(void* owner) override;
    void* Do(int32_t command, ...) override;

protected:
    RecordingTwin() = default;
};

class RecordingGfx : public qzcGfx {
    QZ_CLASS(RecordingGfx)
public:
    static constexpr uint32_t kId = 0xFF000A02u;
    static std::vector<uint32_t> created;  // class ids asked for twins
    qzcRenderable* Create(uint32_t classId) override;

protected:
    RecordingGfx() = default;
};

// The scene test engine with the recording renderer installed.
class MeshGfxTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;
    qzcGfx* gfx = nullptr;
};
