// qzcBitmap: the pixel array, its level layout and its chunks. Level sizes are
// worked out in 64 bits and a bitmap larger than qzBITMAP_MAX_BYTES counts as
// one that cannot be loaded, so a stored width, height or mipmap count never
// makes the array grow without bound.
#include "engine/scene/bitmaps/bitmap.h"

#include <cstring>

#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"

QZ_DEFINE_CLASS(qzcBitmap, Bitmap, 17, {47})

static constexpr uint32_t kBitsChunk = qzFourCC("bits");

qzcBitmap::LoaderCallback qzcBitmap::s_loader = nullptr;

qzcBitmap::~qzcBitmap() { m_pixels.free(); }

void qzcBitmap::RegisterLoaderCallback(LoaderCallback callback) { s_loader = callback; }

void qzcBitmap::SetBits(const uint8_t* data, int32_t size)
{
    m_pixels.clear();
    if (data && size > 0)
        m_pixels.add(data, size);
}

int64_t qzcBitmap::Pitch64(int32_t level) const
{
    if (m_width <= 0 || m_height <= 0 || level < 0)
        return 0;
    if (qzIsDXT(m_format)) {
        int64_t across = m_width / 4 > 1 ? m_width / 4 : 1;
        int64_t down = m_height / 4 > 1 ? m_height / 4 : 1;
        for (int32_t k = 0; k < level && (across > 1 || down > 1); ++k) {
            across = across / 2 > 1 ? across / 2 : 1;
            down = down / 2 > 1 ? down / 2 : 1;
        }
        return across * down * (m_format == qzFMT_DXT1 ? 8 : 16);
    }
    const float pixel = GetPixelSize();
    if (pixel == 0.0f)
        return 0;
    const int64_t width = level >= 31 ? 1 : (m_width >> level) > 1 ? (m_width >> level) : 1;
    return int64_t(double(width) * double(pixel));
}

int64_t qzcBitmap::LevelSize64(int32_t level) const
{
    if (qzIsDXT(m_format))
        return Pitch64(level);
    const int64_t height = level < 0 ? 0 : level >= 31 ? 1 : (m_height >> level) > 1 ? (m_height >> level) : 1;
    return height * Pitch64(level);
}

int32_t qzcBitmap::GetPitch(int32_t level) const
{
    if (m_width == 0 || m_height == 0) {
        qzLogWarning("qzcBitmap::GetPitch -> no bits\n");
        return 0;
    }
    const int64_t pitch = Pitch64(level);
    return pitch > INT32_MAX ? INT32_MAX : int32_t(pitch);
}

int32_t qzcBitmap::GetLevelSize(int32_t level) const
{
    if (m_width == 0 || m_height == 0) {
        qzLogWarning("qzcBitmap::GetLevelSize -> no bits\n");
        return 0;
    }
    const int64_t size = LevelSize64(level);
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

int64_t qzcBitmap::TotalSize() const
{
    const int32_t levels = m_mipmapCount > 1 ? m_mipmapCount : 1;
    int64_t total = 0;
    for (int32_t level = 0; level < levels; ++level) {
        const int64_t size = LevelSize64(level);
        // Past the cap the answer is "too large" whatever follows; a level of
        // size 0 (unknown format) makes every level 0.
        if (size == 0 || total > qzBITMAP_MAX_BYTES)
            break;
        // From the first 1 x 1 level on every level has the same size.
        if (level >= 31 || ((m_width >> level) <= 1 && (m_height >> level) <= 1))
            return total + size * (levels - level);
        total += size;
    }
    return total;
}

uint8_t* qzcBitmap::GetBits(int32_t level)
{
    const int32_t total = Check();
    if (total == 0)
        return nullptr;
    if (m_pixels.size() < total) {
        if (m_pixels.prepare(total - m_pixels.size()) < 0)
            return nullptr;
        m_pixels.prepareCount(total);
    }
    int64_t offset = 0;
    for (int32_t k = 0; k < level; ++k)
        offset += LevelSize64(k);
    if (level < 0 || offset >= m_pixels.size()) {
        qzLogWarning("qzcBitmap::GetBits -> out of range\n");
        return nullptr;
    }
    return m_pixels.data() + offset;
}

void qzcBitmap::Reset()
{
    qzcGfx* gfx = qzGetGfxHandle();
    if ((gfx && gfx->GetFreeBitmaps()) || m_flags.isEnable(qzBITMAP_FREE_PIXELS))
        m_pixels.free();
}

void qzcBitmap::SaveChunk(qzcStorage* storage)
{
    if (m_pixels.size() > 0)
        storage->Write(m_pixels.data(), uint32_t(m_pixels.size()), kBitsChunk);
    // Without storage the bitmap is saved as unloaded, so a later load reads
    // it from its name.
    const bool none = m_pixels.capacity() == 0;
    SaveBaseChunks(storage, none ? 0 : m_width, none ? 0 : m_height);
}

qzEcode qzcBitmap::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kBitsChunk)
        return qzcBaseBitmap::LoadChunk(chunk, storage);
    if (chunk.size > uint32_t(INT32_MAX))
        return qzFAIL;
    qztArray<uint8_t> bits;
    if (bits.prepare(int32_t(chunk.size)) < 0)
        return qzFAIL;
    bits.prepareCount(int32_t(chunk.size));
    const qzEcode result = storage->Read(bits.data(), chunk.size);
    if (result != qzOK)
        return result;
    m_pixels.free();
    m_pixels = bits;
    return qzOK;
}

// DXT blocks are made of little-endian 16- and 32-bit words: colour
// endpoints (16 bits), selector words (32 bits) and, for DXT3, four 16-bit
// rows of explicit alpha; DXT5 alpha is two bytes and six bytes of 3-bit
// indices, which byte order does not touch. Every other format is left as it
// is.
void qzcBitmap::EndianIt()
{
    if (m_format != qzFMT_DXT1 && m_format != qzFMT_DXT3 && m_format != qzFMT_DXT5)
        return;
    const int32_t block = m_format == qzFMT_DXT1 ? 8 : 16;
    uint8_t* data = m_pixels.data();
    const int32_t count = m_pixels.size() / block;
    auto swap16 = [](uint8_t* p) { std::swap(p[0], p[1]); };
    auto swap32 = [](uint8_t* p) { std::swap(p[0], p[3]); std::swap(p[1], p[2]); };
    for (int32_t b = 0; b < count; ++b) {
        uint8_t* p = data + int64_t(b) * block;
        if (m_format == qzFMT_DXT3)
            for (int i = 0; i < 4; ++i)
                swap16(p + 2 * i);
        if (block == 16)
            p += 8;
        swap16(p);
        swap16(p + 2);
        swap32(p + 4);
    }
}

qzEcode qzcBitmap::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseBitmap::CopyIt(source, clonage);
    if (result != qzOK || !source)
        return result;
    m_pixels = static_cast<qzcBitmap*>(source)->m_pixels;
    return qzOK;
}

void qzcBitmap::TakeDecoded(int32_t width, int32_t height, qztArray<uint8_t>& pixels)
{
    m_width = width;
    m_height = height;
    m_format = qzFMT_A8R8G8B8;
    if (m_mipmapCount > 1)
        m_mipmapCount = 0;
    qzMovePixels(m_pixels, pixels);
}
