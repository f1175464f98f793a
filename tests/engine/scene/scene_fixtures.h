// Helpers for the scene tests: hand-made chunk files, saving and loading
// through memory, matrices built from plain numbers and an independent
// row-vector matrix product to check the engine's against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/support/capture_log.h"

// A chunk file written by hand, numbered as the writer numbers objects: the
// top object has reference index 0, the others 1, 2, ... in the order added;
// records come in the order added. Add answers the object's reference index.
// The top is the object added with AddTop, else the last one added (whose
// index is then 0, not what Add answered: a file that refers to its top
// adds it with AddTop).
class SceneFileBuilder {
public:
    int32_t Add(uint32_t classId);
    int32_t AddTop(uint32_t classId);
    SceneFileBuilder& Chunk(int32_t object, const char (&tag)[5], const std::string& body);
    std::string Bytes() const;

    static std::string U32(uint32_t v);
    static std::string F32(float v);
    static std::string Refs(std::initializer_list<int32_t> indices);

private:
    struct Object {
        uint32_t classId;
        int32_t index;
        std::string chunks;
    };
    std::vector<Object> m_objects;
    int32_t m_next = 1;
    bool m_hasTop = false;
};

std::string SaveToBytes(qzcReference* top, uint32_t flags = 0);
qztPtr<qzcReference> LoadFromBytes(const std::string& bytes);

// A 3x4 transform from a rotation about z (radians), a uniform scale and
// an origin.
qzsMatrix3x4 Transform(float angleZ, float scale, float x, float y, float z);

// The reference product: rows i, j, k, o of a and b as affine transforms
// with points as row vectors (a first, then b), in double precision.
struct Affine {
    double m[4][3];
};
Affine ToAffine(const qzsMatrix3x4& m);
Affine Multiply(const Affine& a, const Affine& b);
void ExpectNear(const qzsMatrix3x4& actual, const Affine& expected, const char* what);

template <class T>
T* New()
{
    return static_cast<T*>(qzCreateFrom(T::StaticClass()));
}

// A new object of the class, held.
template <class T>
qztPtr<T> Make()
{
    return qztPtr<T>(New<T>());
}

inline std::string ErrorLine(const std::string& text) { return "Error: " + text; }
inline std::string WarningLine(const std::string& text) { return "Warning: " + text; }

// The engine with the shared test classes (MemoryOut among them).
class SceneTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
