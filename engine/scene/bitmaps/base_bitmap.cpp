// qzcBaseBitmap: shared bitmap fields, their chunks and the pixel-size table.
#include "engine/scene/bitmaps/base_bitmap.h"

#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Holds the fields common to bitmaps, stores each in a 4-byte chunk after the name, and maps a
// pixel format to its bytes per pixel. SaveChunk passes the stored size to SaveBaseChunks, while a
// derived class can pass another, as qzcBitmap does with 0 x 0 when it has no pixel storage.
// LoadChunk handles one chunk per call and hands ids it does not know to qzcNamable.
QZ_DEFINE_CLASS(qzcBaseBitmap, BaseBitmap, 47, {2})

static constexpr uint32_t kBaseBitmapWidthChunk = qzFourCC("wdth");
static constexpr uint32_t kBaseBitmapHeightChunk = qzFourCC("hgth");
static constexpr uint32_t kMipmapChunk = qzFourCC("mipc");

qzcBaseBitmap::~qzcBaseBitmap() = default;

float qzcBaseBitmap::GetPixelSize(_qzBitmapFormat format)
{
    // The 1 is nominal for DXT: qzcBitmap::Pitch64 sizes those levels by 4 x 4 blocks and does not
    // ask for this value.
    if (qzIsDXT(format))
        return 1.0f;
    switch (format) {
    case 27: case 28: case 41: case 50: case 52:
        return 1.0f;
    case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: case 60: case 61:
    case 70: case 73: case 80: case 81: case 101: case 111:
        return 2.0f;
    case 20:
        return 3.0f;
    case 21: case 22: case 31: case 32: case 33: case 34: case 35: case 62: case 63: case 64:
    case 67: case 71: case 75: case 77: case 79: case 82: case 83: case 102: case 112: case 114:
        return 4.0f;
    case 36: case 110: case 113: case 115:
        return 8.0f;
    case 116:
        return 16.0f;
    default:
        qzLogWarning("qzcBitmap::GetPixel -> not implemented\n");
        // The 0 carries on: Pitch64, LevelSize64 and TotalSize then give 0 as well, so the bitmap
        // counts as having no bytes.
        return 0.0f;
    }
}

void qzcBaseBitmap::SaveBaseChunks(qzcStorage* storage, int32_t width, int32_t height)
{
    qzcNamable::SaveChunk(storage);
    const uint32_t flags = GetFlags();
    storage->Write(&flags, 4, kFlagChunk);
    storage->Write(&width, 4, kBaseBitmapWidthChunk);
    storage->Write(&height, 4, kBaseBitmapHeightChunk);
    storage->Write(&m_format, 4, kFormatChunk);
    storage->Write(&m_mipmapCount, 4, kMipmapChunk);
}

void qzcBaseBitmap::SaveChunk(qzcStorage* storage) { SaveBaseChunks(storage, m_width, m_height); }

qzEcode qzcBaseBitmap::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    int32_t* field = nullptr;
    uint32_t flags = 0;
    switch (chunk.id) {
    // The flags are held in a qzFlags object, not a plain integer, so they land in a local and
    // reach it through SetFlags below.
    case kFlagChunk: field = reinterpret_cast<int32_t*>(&flags); break;
    case kBaseBitmapWidthChunk: field = &m_width; break;
    case kBaseBitmapHeightChunk: field = &m_height; break;
    case kFormatChunk: field = &m_format; break;
    case kMipmapChunk: field = &m_mipmapCount; break;
    default: return qzcNamable::LoadChunk(chunk, storage);
    }
    // Read into a temporary, so a failed read leaves the field's former value in place.
    int32_t value = 0;
    const qzEcode result = storage->Read(&value, 4);
    if (result != qzOK)
        return result;
    *field = value;
    if (chunk.id == kFlagChunk)
        SetFlags(flags);
    return qzOK;
}

qzEcode qzcBaseBitmap::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    // A null source ends here with the base class's result, before anything is read through the
    // cast pointer.
    if (result != qzOK || !source)
        return result;
    const auto* other = static_cast<qzcBaseBitmap*>(source);
    m_flags = other->m_flags;
    m_width = other->m_width;
    m_height = other->m_height;
    m_format = other->m_format;
    m_mipmapCount = other->m_mipmapCount;
    return qzOK;
}
