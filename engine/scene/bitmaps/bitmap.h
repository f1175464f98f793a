// qzcBitmap: an image in memory (class 17): every mipmap level back to back,
// level 0 first, rows top to bottom without padding (DXT levels as 4 x 4
// blocks of 8 or 16 bytes). A bitmap that has only a name, or whose pixel
// array holds an encoded image file (flag qzBITMAP_ENCODED), is read on first
// access through Check, which picks the reader by the name's extension.
//
// Image files are outside input: every reader checks each size, offset and
// count against the stream and the limits below, and never reads or writes
// past a buffer. Readers produce A8R8G8B8 (bytes blue, green, red, alpha),
// except the DDS reader, which keeps the file's format and levels; the
// writers accept R8G8B8, A8R8G8B8 and X8R8G8B8.
#pragma once

#include <cstring>

#include "engine/foundation/array.h"
#include "engine/foundation/color.h"
#include "engine/scene/bitmaps/base_bitmap.h"

class qzcBaseFile;

// Hands one byte array's block to another without copying; the source is
// left empty.
inline void qzMovePixels(qztArray<uint8_t>& to, qztArray<uint8_t>& from)
{
    if (&to == &from)
        return;
    to.free();
    std::memcpy(static_cast<void*>(&to), &from, sizeof(to));
    std::memset(static_cast<void*>(&from), 0, sizeof(from));
}

// Largest side a reader accepts, and the most bytes a bitmap's levels may
// take: enough for any texture a device takes, small enough that a lying
// header cannot ask for more memory than a machine has.
constexpr int32_t qzBITMAP_MAX_SIDE = 16384;
constexpr int64_t qzBITMAP_MAX_BYTES = int64_t(1) << 30;

// Transform codes.
typedef int32_t qzBitmapTransformation;
enum : int32_t {
    qzBITMAP_ROTATE_CW = 0,
    qzBITMAP_ROTATE_180 = 1,
    qzBITMAP_ROTATE_CCW = 2,
    qzBITMAP_MIRROR_X = 3,
    qzBITMAP_MIRROR_Y = 4,
};

class HALVEK_API qzcBitmap : public qzcBaseBitmap {
    QZ_CLASS(qzcBitmap)
public:
    typedef qzcBaseFile* (*LoaderCallback)(const char* name);

    ~qzcBitmap() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    void EndianIt() override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    float GetPixelSize() const { return qzcBaseBitmap::GetPixelSize(m_format); }
    void SetBits(const uint8_t* data, int32_t size);
    int32_t GetSize() const { return m_pixels.size(); }
    // The first byte of a level, loading the image first; null when it cannot
    // be loaded or the level lies beyond the data.
    uint8_t* GetBits(int32_t level);
    int32_t GetLevelSize(int32_t level) const;
    // Bytes of one row; for DXT formats the bytes of the whole level.
    int32_t GetPitch(int32_t level) const;
    qzEcode Resize(int32_t width, int32_t height);
    qzEcode GenerateMipmap(int32_t count);
    qzEcode Transform(qzBitmapTransformation transformation);
    void Convert(_qzBitmapFormat format);
    // Frees the pixels when the renderer frees bitmaps or flag 8 is set.
    void Reset();

    static void RegisterLoaderCallback(LoaderCallback callback);

    qzEcode LoadTGA(qzcBaseFile* file);
    qzEcode LoadBMP(qzcBaseFile* file);
    qzEcode LoadPNG(qzcBaseFile* file);
    qzEcode LoadJPG(qzcBaseFile* file);
    qzEcode LoadDDS(qzcBaseFile* file);
    qzEcode SaveAsTGA(const char* path);
    qzEcode SaveAsBMP(const char* path);
    qzEcode SaveAsPNG(const char* path);
    qzEcode SaveAsJPG(const char* path);

    // The total byte size of all levels, loading the image when needed; 0
    // when the bitmap has no pixels and cannot get them.
    int32_t Check();
    // Sum of the level sizes of levels 0 to max(mipmap count, 1) - 1, in 64
    // bits (a header may describe more than fits).
    int64_t TotalSize() const;
    // One level in 64 bits; 0 for a bitmap without size or a format of
    // unknown pixel size.
    int64_t LevelSize64(int32_t level) const;
    int64_t Pitch64(int32_t level) const;

protected:
    qzcBitmap() = default;
    qzEcode ReadPixel(qzsColor32& out, const uint8_t* pixel) const;
    qzEcode WritePixel(const qzsColor32& in, uint8_t* pixel) const;

    // Removes the first levels; level `count` (of that size) becomes level 0.
    qzEcode DropLevels(int32_t count, int32_t width, int32_t height);
    // Readers finish through this: the new A8R8G8B8 pixels replace the array.
    void TakeDecoded(int32_t width, int32_t height, qztArray<uint8_t>& pixels);
    // Common first steps of the writers: the bitmap loads and has a savable
    // format; -1 (with the saver's message) otherwise.
    qzEcode CheckSavable(const char* saver);

    qztArray<uint8_t> m_pixels;
    static LoaderCallback s_loader;
};
