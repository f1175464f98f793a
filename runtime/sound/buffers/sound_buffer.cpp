// SOUND_BUFFER: the table of shared buffers, references, header reading,
// the start of decoding, stream rings and the release of idle samples.
// The decoding itself is in sound_buffer_decode.cpp.
#include "runtime/sound/buffers/sound_buffer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io_file.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "runtime/sound/buffers/vorbis_reader.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/output/sound_output.h"

// Keeps one buffer per sound path in a fixed, locked table and carries each from creation to
// deletion. GetSoundBuffer looks the path up, or makes a buffer and lets Open read its header as
// WAV, then as Ogg Vorbis. Prepare later starts the decoding thread, which shares the samples,
// decoded size and state flags with readers through atomics. Stream buffers skip the file and
// begin as a ring already marked decoded. Release deletes a buffer with its last reference, while
// ReleaseUnusedBuffers drops only the samples and keeps the header, so the next Prepare can decode
// again.
const char kSoundFolder[] = "/EXTDatasSounds/";

namespace {

constexpr char kStreamName[] = "--FOR_STREAM--";

std::mutex g_tableLock;
// The table does not own its buffers; reference counts decide their lifetime. Null marks a free
// entry.
SOUND_BUFFER* g_table[SOUND_BUFFER::kTableSize] = {};

void Refused(const char* path, const char* why)
{
    std::string text = "Sound file refused: ";
    text += path;
    text += " (";
    text += why;
    text += ")\n";
    SoundPrint(text.c_str());
}

} // namespace

SOUND_BUFFER::SOUND_BUFFER(const char* path)
{
    priority = 1;
    std::strncpy(name, path, kMaxName);
    std::lock_guard<std::mutex> hold(g_tableLock);
    // With no free entry the buffer still works, but lookups by name do not find it.
    for (SOUND_BUFFER*& entry : g_table)
        if (!entry) {
            entry = this;
            break;
        }
}

// Takes the table lock, which is not recursive, so the last Release must not happen while that
// lock is held.
SOUND_BUFFER::~SOUND_BUFFER()
{
    EndBody();  // a running decode stops at its next piece
    StopBuffer(this);
    FreeSamples();
    std::lock_guard<std::mutex> hold(g_tableLock);
    for (SOUND_BUFFER*& entry : g_table)
        if (entry == this)
            entry = nullptr;
}

// The reference is counted even when the header cannot be read, so a caller that gets false still
// owes a Release.
bool SOUND_BUFFER::Open()
{
    references.fetch_add(1);
    if (m_headerRead)
        return true;
    m_headerRead = ReadHeader();
    return m_headerRead;
}

void SOUND_BUFFER::Refuse(const std::string& why)
{
    // exchange returns the earlier value, so just the first caller finds false and prints.
    if (m_refusalReported.exchange(true))
        return;
    Refused(name, why.c_str());
}

bool SOUND_BUFFER::ReadHeader()
{
    IO_FILE file(name, false);
    if (!file.IsOpen()) {
        Refuse("the file is missing or cannot be read");
        return false;
    }
    if (file.GetSize() == 0) {
        Refuse("the file is empty");
        return false;
    }
    WAVE_FORMAT wave;
    const char* refusal = nullptr;
    if (RiffWaveParse(file, wave, &refusal)) {
        kind = kWav;
        dataSize = wave.dataSize;
        sampleRate = wave.sampleRate;
        bytesPerSecond = wave.bytesPerSecond;
        bitsPerSample = wave.bitsPerSample;
        channels = wave.channels;
        formatTag = wave.formatTag;
        blockAlign = wave.blockAlign;
        return true;
    }
    // Not a WAV file this reader plays: perhaps Ogg Vorbis. A refused WAV
    // file says why only when it is no Ogg Vorbis stream either.
    const bool rewound = file.Seek(0);
    // The WAV attempt has moved the stream, so the Vorbis reader needs it back at byte 0.
    VORBIS_READER vorbis(file);
    if (!rewound || !vorbis.IsOpen()) {
        Refuse(refusal ? refusal : "neither a WAV file nor an Ogg Vorbis stream");
        return false;
    }
    const uint64_t frames = vorbis.GetTotalFrames();
    // Size as decoded 16-bit samples, not as stored: 2,646,000 stereo frames give 10,584,000
    // bytes.
    const uint64_t bytes = frames * vorbis.GetChannels() * 2;  // channels < 256: no overflow below 2^32 frames
    if (frames > 0xFFFFFFFFu || vorbis.GetChannels() > 255 || bytes > 0xFFFFFFFFu) {
        Refuse("the stream is longer than 4 GB of samples");
        return false;
    }
    kind = kVorbis;
    channels = uint16_t(vorbis.GetChannels());
    sampleRate = vorbis.GetRate();
    bitsPerSample = 16;
    blockAlign = uint16_t(channels * 2);
    dataSize = uint32_t(bytes);
    state.fetch_or(kVorbisPending);
    return true;
}

void SOUND_BUFFER::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The caller must not use the buffer afterwards.
    if (references.fetch_sub(1) == 1)
        delete this;
}

const int16_t* SOUND_BUFFER::Prepare()
{
    uint32_t current = GetState();
    // A decode that ended with no sample at all (the file went away) is
    // tried again at the next play.
    const bool failed = (current & kDecoded) != 0 && !GetSamples() && (current & kStream) == 0;
    if ((current & (kDecoding | kDecoded)) == 0 || failed) {
        // The decoding flag is set before the thread starts; set afterwards, it could overwrite
        // the flags of a decode that had already ended. If Start fails, the flag is cleared so
        // that a later call tries again.
        state.store((current & ~(kVorbisPending | kDecoded)) | kDecoding, std::memory_order_release);
        decodedSize.store(0);
        if (!Start())
            state.fetch_and(~kDecoding);
    }
    // May still be null just after a start, until the decoding thread publishes its first samples.
    return GetSamples();
}

uint32_t SOUND_BUFFER::GetLength() const
{
    const uint32_t frameBytes = GetFrameBytesInFile();
    if (frameBytes == 0)
        return 0;
    // For 16-bit stereo, a declared 8000 bytes is 2000 frames; if decoding ends at 6000 bytes, the
    // length becomes 1500.
    const uint32_t bytes = IsDecoded() ? decodedSize.load(std::memory_order_acquire) : dataSize;
    return bytes / frameBytes;
}

uint32_t SOUND_BUFFER::GetDecodedFrames() const
{
    const uint32_t frameBytes = GetFrameBytesInFile();
    return frameBytes == 0 ? 0 : decodedSize.load(std::memory_order_acquire) / frameBytes;
}

// The pointer becomes null before the memory is freed, and a repeated call frees null, which does
// nothing.
void SOUND_BUFFER::FreeSamples() { std::free(samples.exchange(nullptr)); }

void SOUND_BUFFER::WriteRing(uint32_t position, uint32_t count, const void* source)
{
    auto* ring = reinterpret_cast<uint8_t*>(samples.load());
    if (!ring || dataSize == 0)
        return;
    if (count > dataSize)
        count = dataSize;
    const uint32_t at = position % dataSize;
    // With a 4000-byte ring, 300 bytes at position 3900 go in as 100 at the end and 200 at the
    // start.
    const uint32_t first = count < dataSize - at ? count : dataSize - at;
    std::memcpy(ring + at, source, first);
    std::memcpy(ring, static_cast<const uint8_t*>(source) + first, count - first);
}

void SOUND_BUFFER::ClearRing(uint32_t from, uint32_t to)
{
    auto* ring = reinterpret_cast<uint8_t*>(samples.load());
    if (!ring || dataSize == 0)
        return;
    const uint32_t start = from % dataSize;
    const uint32_t end = to % dataSize;
    // Equal offsets count as an empty range. In a 4000-byte ring, 3800 to 4100 gives start 3800
    // and end 100, so the last 200 and first 100 bytes are zeroed.
    if (start <= end) {
        std::memset(ring + start, 0, end - start);
    } else {
        std::memset(ring + start, 0, dataSize - start);
        std::memset(ring, 0, end);
    }
}

// Adds no reference; a caller that keeps the buffer must call Open.
SOUND_BUFFER* FindSoundBuffer(const char* name)
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    for (SOUND_BUFFER* entry : g_table)
        if (entry && std::strcmp(entry->name, name) == 0)
            return entry;
    return nullptr;
}

SOUND_BUFFER* GetSoundBuffer(const char* path)
{
    // A longer path would be cut by the constructor's copy and then never match its own lookup.
    if (!path || std::strlen(path) > SOUND_BUFFER::kMaxName)
        return nullptr;
    if (SOUND_BUFFER* found = FindSoundBuffer(path)) {
        found->Open();
        return found;
    }
    auto* buffer = new SOUND_BUFFER(path);
    if (!buffer->Open()) {
        // Drops the reference Open counted despite failing, which deletes the buffer and clears
        // its table entry.
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

bool BuildSoundPath(const char* dataRoot, const char* name, char (&out)[SOUND_BUFFER::kMaxName + 1])
{
    out[0] = 0;
    if (!dataRoot || !name || !IsDataName(name))
        return false;
    const size_t root = std::strlen(dataRoot), folder = std::strlen(kSoundFolder), file = std::strlen(name);
    // The folder takes 16 characters, so a 10-character root leaves 233 for the name.
    if (root + folder + file > SOUND_BUFFER::kMaxName)
        return false;
    std::memcpy(out, dataRoot, root);
    std::memcpy(out + root, kSoundFolder, folder);
    // The extra byte is the terminating zero.
    std::memcpy(out + root + folder, name, file + 1);
    return true;
}

SOUND_BUFFER* CreateStreamBuffer(uint32_t frames, uint32_t rate, uint32_t channels)
{
    const uint64_t bytes = uint64_t(frames) * channels * 2;
    if (channels < 1 || channels > 2 || rate == 0 || bytes > 0xFFFFFFFFu)
        return nullptr;
    // Twice the ring, as the track's writer expects; zeroed, so the mixer
    // plays silence until the writer has filled it.
    auto* ring = static_cast<int16_t*>(std::calloc(size_t(bytes) * 2 + 2, 1));
    if (!ring)
        return nullptr;
    auto* buffer = new SOUND_BUFFER(kStreamName);
    buffer->references.store(1);
    buffer->m_headerRead = true;
    buffer->sampleRate = rate;
    buffer->channels = uint16_t(channels);
    buffer->bitsPerSample = 16;
    buffer->blockAlign = uint16_t(channels * 2);
    buffer->dataSize = uint32_t(bytes);
    // The whole ring counts as decoded, so readers limited by the decoded size can reach all of
    // it.
    buffer->decodedSize.store(uint32_t(bytes));
    buffer->samples.store(ring);
    buffer->state.store(SOUND_BUFFER::kDecoded);
    return buffer;
}

void ReleaseUnusedBuffers()
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    CHANNEL_LOCKED channels;  // no channel takes a buffer while it is released
    for (SOUND_BUFFER* buffer : g_table) {
        if (!buffer || !buffer->GetSamples() || (buffer->GetState() & (SOUND_BUFFER::kDecoding | SOUND_BUFFER::kStream)) ||
            buffer->dataSize <= SOUND_BUFFER::kReleasableSize)
            continue;
        if (IsBufferOnAnyChannel(buffer)) {
            buffer->idleCountdown = SOUND_BUFFER::kIdleFrames;
            continue;
        }
        // A buffer last seen on a channel starts from 255 and reaches 0 on its 255th idle frame.
        // One never seen there starts at 0, wraps to 255 and takes 256.
        if (--buffer->idleCountdown == 0) {
            // The decoding thread may have set its decoded flag and still be finishing, so it is
            // joined before the buffer is reset.
            buffer->JoinEnded();
            buffer->FreeSamples();
            // With no flags left, Prepare treats the buffer as never decoded and starts afresh.
            buffer->state.store(0);
            buffer->decodedSize.store(0);
        }
    }
}

uint32_t GetSoundBufferCount()
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    uint32_t count = 0;
    for (SOUND_BUFFER* entry : g_table)
        count += entry ? 1 : 0;
    return count;
}
