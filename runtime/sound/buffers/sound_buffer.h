// SOUND_BUFFER: the decoded 16-bit samples of one sound file (WAV or Ogg
// Vorbis), or the ring of a streamed sound track. Buffers are shared: every
// sound that names the same file uses one buffer, found by its full path in
// a table of 1024 entries and counted by references. The header is read
// when the buffer is first asked for; the samples are decoded on the
// buffer's own thread (a THREAD at normal priority) the first time a
// channel plays it, and the mixer plays what is decoded so far. Buffers over
// 1 MB that no channel has played for 255 frames give their samples back
// and decode again at their next play.
//
// What always holds:
// - the header fields (kind, rate, bits, channels, block align, declared
//   data size) are written once, by the Open that reads the header, before
//   any channel can play the buffer; later Opens only count a reference;
// - the samples pointer, the decoded size and the state flags are atomic:
//   the decoding thread publishes the samples after its first piece and the
//   decoded size after every piece (release); the mixer reads them
//   (acquire) and never reads a frame at or past the decoded size;
// - once decoding has ended (state bit 2), the length is what was decoded:
//   a file shorter than its header plays what it holds and ends;
// - the decoding thread touches nothing of the buffer after it sets the
//   decoded flag; the buffer's destruction asks it to stop and joins it,
//   then frees the channels that play the buffer, then the samples;
// - the table, references and idle release are used from the main thread;
//   the table has its own lock, so lookups are safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/script/vm/script_thread.h"

class SOUND_BUFFER : public THREAD {
public:
    static constexpr uint32_t kTableSize = 1024;
    static constexpr uint32_t kMaxName = 259;
    // Bytes of file data decoded per piece.
    static constexpr uint32_t kPieceBytes = 32768;
    // Buffers whose data is larger than this give their samples back after
    // kIdleFrames frames off every channel.
    static constexpr uint32_t kReleasableSize = 1048576;
    static constexpr uint8_t kIdleFrames = 255;

    // State flags.
    static constexpr uint32_t kVorbisPending = 0x1;  // Ogg Vorbis header read, decoding not started
    static constexpr uint32_t kDecoding = 0x2;
    static constexpr uint32_t kDecoded = 0x4;
    static constexpr uint32_t kStream = 0x8;

    enum KIND : uint32_t { kWav = 0, kVorbis = 1 };

    // A buffer for the file at `path` (at most 259 characters), with no
    // reference and no header yet; it enters the first free table entry.
    explicit SOUND_BUFFER(const char* path);
    ~SOUND_BUFFER() override;

    // Adds a reference. A buffer whose header was read answers true; else
    // the header is read through the program's file streams (mounted
    // archives first): WAV first, then Ogg Vorbis. False for a file that
    // cannot be opened or is neither.
    bool Open();
    // One reference less; the last one deletes the buffer.
    void Release();
    // Starts decoding when the buffer is neither decoding nor decoded (or a
    // decode ended without any sample, which is tried again); answers the
    // samples. Main thread (channel start).
    const int16_t* Prepare();

    // The decoding thread's body.
    void Run() override;

    const int16_t* GetSamples() const { return samples.load(std::memory_order_acquire); }
    uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    bool IsDecoded() const { return (GetState() & kDecoded) != 0; }
    // Sample frames: the declared data, or what was decoded once decoding
    // has ended.
    uint32_t GetLength() const;
    // Frames decoded so far.
    uint32_t GetDecodedFrames() const;
    uint32_t GetFrameBytesInFile() const { return bitsPerSample == 16 ? channels * 2u : channels; }
    const char* GetName() const { return name; }
    int32_t GetReferences() const { return references.load(); }

    // Stream buffers (the ring of a streamed track): copy bytes in at a ring
    // position, or zero a range, each wrapping at the data size.
    void WriteRing(uint32_t position, uint32_t count, const void* source);
    void ClearRing(uint32_t from, uint32_t to);

    std::atomic<int16_t*> samples{nullptr};
    std::atomic<uint32_t> state{0};
    uint32_t kind = kWav;
    std::atomic<int32_t> references{0};
    uint32_t dataSize = 0;  // bytes of sample data as the file stores them
    std::atomic<uint32_t> decodedSize{0};  // bytes decoded so far, in the file's sample size
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    uint16_t formatTag = 0;
    uint16_t blockAlign = 0;
    uint8_t idleCountdown = 0;
    char name[kMaxName + 1] = {};

private:
    friend SOUND_BUFFER* CreateStreamBuffer(uint32_t frames, uint32_t rate, uint32_t channels);
    friend void ReleaseUnusedBuffers();

    bool ReadHeader();
    void DecodeWav();
    void DecodeVorbis();
    // Room for `bytes` bytes of samples, published to the mixer (nothing of
    // it is decoded yet); null when memory is short.
    uint8_t* StartSamples(size_t bytes);
    // Ends a decode: the length becomes what was decoded, the state decoded.
    void EndDecoding();
    void FreeSamples();

    bool m_headerRead = false;
    // "Sound file refused" is said once per buffer, by whichever thread
    // meets the first fault (the opener, or the decoding thread).
    std::atomic<bool> m_refusalReported{false};
    void Refuse(const std::string& why);
};

// The buffer whose name equals the text exactly, or null.
SOUND_BUFFER* FindSoundBuffer(const char* name);
// A buffer with one more reference (found by name, else made and opened),
// or null when the file cannot be opened or is neither WAV nor Ogg Vorbis.
SOUND_BUFFER* GetSoundBuffer(const char* path);
// The full path of a sound named by a script or a save: the data root,
// "/EXTDatasSounds/" and the name. False (out empty) when the name is not a
// plain name inside the data folder or the path passes 259 characters.
bool BuildSoundPath(const char* dataRoot, const char* name, char (&out)[SOUND_BUFFER::kMaxName + 1]);
extern const char kSoundFolder[];  // "/EXTDatasSounds/"
// A stream buffer "--FOR_STREAM--" with one reference: frames x channels
// 16-bit samples of ring, zeroed and counted as decoded; null for a
// channel count other than 1 or 2, a rate of 0 or a size past 4 GB.
SOUND_BUFFER* CreateStreamBuffer(uint32_t frames, uint32_t rate, uint32_t channels);
// Called by the main loop once per frame: gives back the samples of large
// buffers that no channel has played for 255 frames.
void ReleaseUnusedBuffers();
// Live buffers (table entries in use), for tests and statistics.
uint32_t GetSoundBufferCount();
