// The dynamic mesh twin of the tests and benchmarks: a renderer twin of
// engine class 84 whose Lock (command 0) hands out arrays of its own, sized
// by the request, counting the locks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Halvek.h"

// A dynamic mesh twin: Lock hands out its own arrays, sized by the request.
class TestMeshTwin : public qzcRenderable {
    QZ_CLASS(TestMeshTwin)
public:
    static constexpr uint32_t kId = 0xFF000B01u;
    void* Do(int32_t command, ...) override;

    std::vector<float> positions, normals, texCoords;
    std::vector<uint16_t> indices;
    int32_t locks = 0;

protected:
    TestMeshTwin() = default;
};

// Sizes the buffer to `count` records of `width` items (none for a
// negative count), zeroed; its data.
template <class T>
T* GrownTo(std::vector<T>& buffer, int32_t count, int32_t width)
{
    buffer.assign(size_t(count > 0 ? count : 0) * size_t(width), T());
    return buffer.data();
}
