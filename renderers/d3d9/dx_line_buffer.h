// qzcDxLineBuffer: the segments of an engine lines object as both
// renderers' lines twins keep them: a copy of the segments taken when the
// engine marks them changed, and a dynamic default-pool vertex buffer of
// two coloured vertices a segment (x, y, z, D3DCOLOR) that grows to the
// segment count and never shrinks until released.
//
// What always holds: the buffer holds `capacity` segments or is absent
// (capacity 0); Draw never draws more segments than it holds.
#pragma once

#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxLineBuffer {
public:
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    static constexpr UINT kVertexBytes = 16;

    struct Segment {
        float from[3];
        float to[3];
        D3DCOLOR color;
    };

    ~qzcDxLineBuffer() { Release(); }

    // Every segment of the engine object's list, in list order.
    void Copy(qzcLines* lines);
    // Grows the buffer to the segment count (a failure logs "<owner>::Setup
    // -> can't create vertex buffer") and writes the segments: 0, or -1
    // without a buffer while there are segments.
    qzEcode Fill(const char* owner);
    void Release();
    // Stream 0 and one line-list draw of the segments; the caller set the
    // states and shaders.
    void Draw(IDirect3DDevice9* device) const;

    const std::vector<Segment>& GetSegments() const { return m_segments; }
    int32_t GetCapacity() const { return m_capacity; }
    IDirect3DVertexBuffer9* GetBuffer() const { return m_buffer; }

private:
    std::vector<Segment> m_segments;
    IDirect3DVertexBuffer9* m_buffer = nullptr;
    int32_t m_capacity = 0;
};
