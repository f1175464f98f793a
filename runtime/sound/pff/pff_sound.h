// PFF_SOUND: a sound track of a PFF file, written and played by one of two
// codecs: "SOUND_WAV" (PFF_SOUND_WAV, 16-bit PCM blocks copied from a WAV
// file) and "SOUND_VORBIS" (PFF_SOUND_VORBIS, Ogg Vorbis pages encoded from
// a 16-bit 44100 Hz WAV file). Played blocks are decoded into a looping
// stream sound buffer that one mixer channel plays with the track's mix
// (volume group "Video") in slot 6; the video clock re-positions the
// channel when it drifts by more than 2048 sample frames.
//
// What always holds:
// - stream headers and block lengths are outside input: a WAV header
//   passes the WAV checks and must be 16-bit (the stream buffer's sample
//   size); a block's length must lie within its block (which the reader
//   keeps within the look-ahead, so a frame step of any length that the
//   encoder wrote plays);
// - the stream buffer holds what the player can queue ahead: it is sized
//   from the first block (32 blocks, at least the codec's own length), so
//   the decoder never overwrites audio the channel has not played;
// - Decode and Flush run on the decode thread, Start, Pause and Release on
//   the main thread (Release only once the decode thread has ended); the
//   channel is driven through its handle under the channel lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/sound/buffers/riff_wave.h"

class IO;
class SOUND_BUFFER;
class FIRST_REFERENCE_DATA;

class PFF_SOUND {
public:
    static constexpr const char* kWavName = "SOUND_WAV";
    static constexpr const char* kVorbisName = "SOUND_VORBIS";
    static constexpr uint32_t kDriftFrames = 2048;
    // Blocks the stream buffer holds: the 29 the player queues, the one
    // presented and margin.
    static constexpr uint32_t kRingBlocks = 32;
    static constexpr uint32_t kMixSlot = 6;
    static constexpr uint8_t kVideoGroup = 4;
    // Track rates above this are refused: the stream buffer holds seconds
    // of samples.
    static constexpr uint32_t kMaxRate = 192000;

    // The codec of a name (whole-string comparison); null for another name.
    static PFF_SOUND* Create(const char* codecName);

    virtual ~PFF_SOUND();
    // Writes one block's payload for [from, to) seconds of the input;
    // false when the track has ended (or cannot start).
    virtual bool Encode(IO& input, IO& output, double from, double to) = 0;
    // Consumes one block's payload of `size` bytes.
    virtual bool Decode(IO& input, uint32_t size) = 0;
    // What WAV input this codec carries: null when it carries the format,
    // else what it needs.
    virtual const char* Needs(const WAVE_FORMAT& format) const;
    // Whether the player can read ahead the blocks of a frame step for WAV
    // input of this format and header size: null when it can, else what
    // the track needs.
    virtual const char* NeedsStep(const WAVE_FORMAT&, uint32_t, double) const { return nullptr; }
    void Stop() { Release(); }
    virtual void Release();
    // Starts the channel at the first call and keeps it within 2048 frames
    // of the time's place in the ring.
    bool Start(double time);
    void Pause();
    // The channel plays again after a Pause.
    void Resume();
    // The channel's play position in seconds when it moved since the last
    // call; 0 without a channel.
    bool GetPlayPosition(double& seconds);
    // Decode thread, at the end of the frames: silence from the write
    // position up to the channel's play position.
    virtual void Flush();
    // Decode thread: the time between the played file's frames, once two
    // were read (before the second frame's blocks are decoded); what one
    // block may decode to is bounded by it.
    virtual void SetFrameStep(double seconds) { m_frameStep = seconds; }

    SOUND_BUFFER* GetBuffer() const { return m_buffer; }
    uint32_t GetChannelHandle() const { return m_channel; }
    uint32_t GetWritePosition() const { return m_state < 0 ? 0 : uint32_t(m_state); }

    // Sample frames of a block for [from, to): rounded half up.
    static uint32_t FramesFor(double from, double to, uint32_t rate);

protected:
    PFF_SOUND() = default;
    // Makes the stream buffer once: at least `frames` frames.
    bool MakeBuffer(uint32_t frames, uint32_t rate, uint32_t channels);
    // Appends bytes at the write position.
    void Append(const void* bytes, uint32_t count);

    SOUND_BUFFER* m_buffer = nullptr;
    std::unique_ptr<FIRST_REFERENCE_DATA> m_mix;
    uint32_t m_channel = 0xFFFFFFFFu;
    uint32_t m_lastPosition = 0;
    std::vector<uint8_t> m_work;
    int64_t m_state = -1;
    uint32_t m_rate = 0;
    uint32_t m_frameBytes = 0;
    double m_frameStep = 0.0;  // 0 until known
};

class PFF_SOUND_WAV final : public PFF_SOUND {
public:
    bool Encode(IO& input, IO& output, double from, double to) override;
    bool Decode(IO& input, uint32_t size) override;
    // A block holds the step's samples as they are: the first one, with
    // the header, must lie within the player's look-ahead.
    const char* NeedsStep(const WAVE_FORMAT& format, uint32_t headerBytes, double step) const override;

private:
    WAVE_FORMAT m_format;
};

// True for WAV input a track can carry: 16-bit PCM, 1 or 2 channels, at
// most 192000 Hz.
bool IsTrackFormat(const WAVE_FORMAT& format);
// "Warning : <codec> track left out, it needs <what>" through the debug
// output.
void RefuseTrack(const char* codecName, const char* need);
