// Video textures: qzcTextureVideo (class 72), whose pixels come from the
// video file its name names, and the codec interface through which Ogg
// Theora files (with an optional Vorbis sound track) are decoded by the
// engine itself. Any other file is left to the renderer twin.
//
// The codec owns its file reference for its whole life; the texture owns its
// codec (not counted) and destroys it with itself. Only the picture region
// of a frame is converted, with chroma read by the stream's real sampling.
#pragma once

#include "engine/foundation/base_file.h"
#include "engine/scene/textures/base_texture.h"

class HALVEK_API qzcVideoCodec {
public:
    virtual ~qzcVideoCodec() = default;
    // 0 when a video stream was found, -1 otherwise.
    virtual int32_t Open() = 0;
    virtual void Destroy() = 0;
    // 1 when a new frame is due for display.
    virtual int32_t Update(float elapsed, int32_t fill) = 0;
    // The frame's picture size.
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual int32_t GetChannelCount() = 0;  // 0 without a sound track
    // Converts the current frame into 32-bit B, G, R, x pixels, rows pitch
    // bytes apart.
    virtual void WriteFrame(uint8_t* pixels, int32_t pitch) = 0;

    // Set by the codec when the file is exhausted and no frame is pending.
    uint8_t end = 0;
    // The sound ring, allocated and set by the owner before the first Update:
    // interleaved 16-bit samples; the write position in samples, the size and
    // the free count in frames.
    int16_t* ring = nullptr;
    int32_t ringWrite = 0;
    int32_t ringSize = 0;
    int32_t ringFree = 0;
};

class HALVEK_API qzcTextureVideo : public qzcBaseTexture {
    QZ_CLASS(qzcTextureVideo)
public:
    ~qzcTextureVideo() override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    int32_t GetWidth(int32_t) const override { return m_width; }
    int32_t GetHeight(int32_t) const override { return m_height; }
    // 21 (A8R8G8B8) with a codec, else 23 (R5G6B5, the renderer's own player).
    _qzBitmapFormat GetFormat(int32_t) override;
    virtual void Play(int32_t on) { m_playing = on; }
    int32_t IsPlaying() const { return m_playing; }
    qzcVideoCodec* GetCodec() const { return m_codec; }

    // The program's rule for the names of files it may open (a scene file
    // names its videos as a script does); without one every name is opened.
    typedef bool (*NameRule)(const char* name);
    static void RegisterNameRule(NameRule rule);
    // Whether the file the name names may be opened, by the engine's decoder
    // or the renderer's player: a name the rule accepts.
    bool MayOpenFile() const;
    void privSetWidth(int32_t width) { m_width = width; }
    void privSetHeight(int32_t height) { m_height = height; }

protected:
    qzcTextureVideo() = default;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_playing = 0;
    qzcVideoCodec* m_codec = nullptr;

    static NameRule s_nameRule;
};

// The engine's Ogg Theora decoder on a file positioned at its start (the
// codec takes its own reference); null when out of memory.
HALVEK_API qzcVideoCodec* qzNewVideoCodecTheora(qzcBaseFile* file);
