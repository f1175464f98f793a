// PFF_VIDEO: the video track of a PFF file, written and played by one of
// two codecs. "VIDEO_DDS" (PFF_VIDEO_DDS) keeps frames as DXT1 blocks
// taken from a folder of DDS files, delta-coded against the previous frame
// (every 10th frame a key frame) and packed losslessly; "VIDEO_ODL"
// (PFF_VIDEO_ONDELETTE) keeps frames of a folder of TGA files as wavelet
// frames. Played frames are decoded on the player's decode thread into a
// ring of 30 frames and shown through an engine dynamic texture named after
// the file, which every material naming that texture shows.
//
// What always holds:
// - stream headers are outside input: every size read is checked against
//   the buffers made from the stream header, which are allocated once, at
//   the first block, and never re-sized while a fill may read them;
// - the decode thread writes ring entry `write` and moves `write` on; the
//   main thread moves `read` (NextFrame) and picks the shown entry
//   (ShowFrame); the player's queue keeps the decoder one entry short of
//   the one shown; both indices are atomic;
// - the drawing thread's fill copies the shown entry under the texture
//   lock; NextFrame clears the shown entry before the decoder may reuse
//   it, and the decoder takes the lock once before writing an entry, so a
//   fill never reads an entry being decoded (until ShowFrame the fill
//   leaves the texture as it was);
// - the texture is made on the main thread when the player's header is
//   read, set up there (sized) once the first block was decoded, released
//   on the main thread; the drawing thread's fill
//   and the release share one lock, so a fill never reads freed frames;
// - a codec is deleted through PTR, which releases the texture before the
//   codec's destruction starts, so a fill never calls into a codec being
//   destroyed;
// - a video block of size 0 (a picture the encoder refused) repeats the
//   last decoded picture, so the shown picture is unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/media/video/dds_packing.h"

class IO;

class PFF_VIDEO {
public:
    static constexpr const char* kDdsName = "VIDEO_DDS";
    static constexpr const char* kWaveletName = "VIDEO_ODL";

    // Releases the texture (waiting for a fill in progress), then deletes.
    struct DELETER {
        void operator()(PFF_VIDEO* codec) const;
    };
    using PTR = std::unique_ptr<PFF_VIDEO, DELETER>;

    // The codec of a name (whole-string comparison); null for another name.
    static PFF_VIDEO* Create(const char* codecName);

    virtual ~PFF_VIDEO();
    // Writes one block's payload for the picture file; false (nothing
    // written) for a picture the codec refuses.
    virtual bool Encode(IO& output, const char* picturePath, double time) = 0;
    // The block the last Encode wrote is left out of the file: the next
    // picture does not build on it (a key frame, or the stream's first
    // when the block carried the stream header).
    virtual void ForgetLastBlock() = 0;
    // Reads one block's payload of `size` bytes into the next ring entry.
    virtual bool Decode(IO& input, uint32_t size) = 0;
    // Releases the texture and keeps the name (the file's, named in the
    // codec's warnings); with `make`, the dynamic texture of the name is
    // made and handed to the renderer (nothing without a renderer) by
    // MakeTexture on the main thread.
    void CreateTexture(const char* name, bool make);
    void ReleaseTexture();
    bool NextFrame(double time);
    // Main thread: makes the texture of the name (once, when asked for and
    // a renderer exists) and gives it the picture's size and format once
    // the stream header was read. The player calls it as soon as the
    // header is read, so the texture exists when Play returns.
    void PrepareTexture();
    // Main thread: prepares the texture, then shows the newest presented
    // entry.
    bool ShowFrame();
    // The picture's share of its texture: (0, 0) and (1, 1) by default.
    virtual void GetUV(float min[2], float max[2]) const;

    // The shown picture (the codec's frame layout), null before the first.
    const uint8_t* GetShownFrame() const;
    uint32_t GetFrameBytes() const { return m_frameBytes; }
    qzcTextureDynamic* GetTexture() const { return m_texture.get(); }

protected:
    PFF_VIDEO() = default;

    // The texture's size, format and fill, set on the main thread.
    virtual void SetUpTexture() = 0;
    // Copies the shown frame into the locked texture. Under the lock.
    virtual void Fill(const qzsTextureDynamic& view, const uint8_t* frame) = 0;
    // Allocates the 30 zeroed frames; false when memory is short.
    bool AllocateFrames(uint32_t frameBytes);
    // Next ring entry to decode into (after a fill in progress, which may
    // still read it, has ended), and the last decoded one.
    uint8_t* Target();
    uint8_t* Previous() { return m_frames[(m_write.load() + 29) % 30].data(); }
    // Publishes the decoded entry.
    void Advance();
    // A block of size 0: the last picture again (before the first picture
    // the first shown step shows nothing).
    void Repeat();
    bool HasStreamHeader() const { return m_frameBytes != 0; }
    void ApplyTextureSize(int32_t width, int32_t height, int32_t format);

    static void FillTexture(qzcTextureDynamic* texture);
    void MakeTexture();
    // The warning, naming the file the codec reads or writes.
    void Warn(const char* message) const;

    qztPtr<qzcTextureDynamic> m_texture;
    std::string m_textureName;
    std::string m_fileName;
    bool m_wantTexture = false;
    bool m_textureMade = false;  // main thread: MakeTexture ran
    std::vector<std::vector<uint8_t>> m_frames;
    uint32_t m_frameBytes = 0;  // 0 until the stream header was read or written
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read{0};
    std::atomic<int32_t> m_shown{-1};
    std::atomic<uint32_t> m_leadingBlanks{0};
    std::atomic<bool> m_setUpPending{false};
    bool m_setUp = false;
    bool m_presented = false;  // main thread: NextFrame stepped over a decoded entry
    uint32_t m_encoded = 0;  // frames encoded
    std::vector<uint8_t> m_work;
};

// Frames of DDS files holding DXT1 blocks; picture widths are multiples
// of 8; the texture is the smallest power-of-two square holding the
// picture.
class PFF_VIDEO_DDS final : public PFF_VIDEO {
public:
    // The texture side is at most this (30 frames of 2 MB).
    static constexpr uint32_t kMaxTextureSide = 2048;
    bool Encode(IO& output, const char* picturePath, double time) override;
    void ForgetLastBlock() override;
    bool Decode(IO& input, uint32_t size) override;
    void GetUV(float min[2], float max[2]) const override;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetTextureSide() const { return m_side; }

private:
    void SetUpTexture() override;
    void Fill(const qzsTextureDynamic& view, const uint8_t* frame) override;
    bool ReadStreamHeader(IO& input);

    dds_packing::UNPACKER m_unpacker;
    uint8_t m_header[128] = {};
    uint32_t m_dataSize = 0;  // D: the bytes after a DDS file's header
    uint32_t m_width = 0, m_height = 0, m_side = 0;
    bool m_havePrevious = false;  // encoding: the previous frame may be a delta base
    uint32_t m_previous = 0;
};

// Frames of TGA files as wavelet frames; every picture has the first
// one's size; the texture is the picture's size.
class PFF_VIDEO_ONDELETTE final : public PFF_VIDEO {
public:
    // Pictures up to 4 M pixels (30 decoded frames of 12 MB).
    static constexpr uint32_t kMaxPixels = 2048u * 2048u;
    bool Encode(IO& output, const char* picturePath, double time) override;
    void ForgetLastBlock() override;
    bool Decode(IO& input, uint32_t size) override;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }

private:
    void SetUpTexture() override;
    void Fill(const qzsTextureDynamic& view, const uint8_t* frame) override;

    uint32_t m_width = 0, m_height = 0;
    bool m_havePrevious = false;
};
