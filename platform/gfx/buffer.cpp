// Vertex and index buffers: a GL buffer and the caller's copy of its
// bytes; a lock hands out the copy, the end of the last lock sends GL the
// range that was written.
#include <algorithm>
#include <cstdlib>

#include "platform/gfx/resources.h"

namespace gfx {

BufferStorage::BufferStorage(Device* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool)
    : m_device(device), m_target(target), m_length(length), m_usage(usage), m_pool(pool)
{
}

BufferStorage::~BufferStorage()
{
    if (m_name)
        glDeleteBuffers(1, &m_name);
}

// Buffers are made and filled through GL_COPY_WRITE_BUFFER, which no draw
// state depends on (the index binding belongs to the vertex array). A new
// buffer's contents are undefined: GL gets no bytes until a lock writes
// some (a draw reads only what was written), and the copy that locks hand
// out starts zeroed.
bool BufferStorage::Allocate()
{
    while (glGetError() != GL_NO_ERROR) {
    }
    m_copy.reset(static_cast<uint8_t*>(std::calloc(m_length, 1)));
    if (!m_copy)
        return false;
    glGenBuffers(1, &m_name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_length), nullptr,
                 (m_usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

HRESULT BufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data || offset > m_length)
        return D3DERR_INVALIDCALL;
    if (size == 0 || size > m_length - offset)
        size = m_length - offset;
    *data = m_copy.get() + offset;
    if (!(flags & D3DLOCK_READONLY) && size) {
        if (m_dirtyHigh == m_dirtyLow) {
            m_dirtyLow = offset;
            m_dirtyHigh = offset + size;
        } else {
            m_dirtyLow = std::min(m_dirtyLow, offset);
            m_dirtyHigh = std::max(m_dirtyHigh, offset + size);
        }
    }
    ++m_lockCount;
    return D3D_OK;
}

HRESULT BufferStorage::Unlock()
{
    if (m_lockCount == 0)
        return D3DERR_INVALIDCALL;
    if (--m_lockCount == 0 && m_dirtyHigh > m_dirtyLow) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_dirtyLow), GLsizeiptr(m_dirtyHigh - m_dirtyLow),
                        m_copy.get() + m_dirtyLow);
        m_dirtyLow = m_dirtyHigh = 0;
    }
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Counted<IDirect3DVertexBuffer9>(device), m_storage(device, GL_ARRAY_BUFFER, length, usage, pool), m_fvf(fvf)
{
}

VertexBuffer::~VertexBuffer() = default;

HRESULT VertexBuffer::Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** buffer)
{
    if (length == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    VertexBuffer* made = new VertexBuffer(device, length, usage, fvf, pool);
    return Deliver(made, made->m_storage.Allocate(), pool, buffer);
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    DeviceCall call(m_device, "VertexBuffer::Lock");
    return m_storage.Lock(offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock()
{
    DeviceCall call(m_device, "VertexBuffer::Unlock");
    return m_storage.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_storage.Usage(), m_storage.Pool(),
                                 m_storage.Length(), m_fvf};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Counted<IDirect3DIndexBuffer9>(device),
      m_storage(device, GL_ELEMENT_ARRAY_BUFFER, length, usage, pool),
      m_format(format)
{
}

IndexBuffer::~IndexBuffer() = default;

HRESULT IndexBuffer::Create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IndexBuffer** buffer)
{
    if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    IndexBuffer* made = new IndexBuffer(device, length, usage, format, pool);
    return Deliver(made, made->m_storage.Allocate(), pool, buffer);
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    DeviceCall call(m_device, "IndexBuffer::Lock");
    return m_storage.Lock(offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock()
{
    DeviceCall call(m_device, "IndexBuffer::Unlock");
    return m_storage.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{m_format, D3DRTYPE_INDEXBUFFER, m_storage.Usage(), m_storage.Pool(),
                                m_storage.Length()};
    return D3D_OK;
}

} // namespace gfx
