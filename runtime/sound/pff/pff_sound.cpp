/*
 * Holds what the PFF sound codecs share and the codec that copies PCM unchanged. One counter,
 * m_state, carries the progress: -1 before the first block, then the data bytes still to copy when
 * encoding, or the ring's write offset when decoding. Decoding makes the ring and appends to it;
 * Start opens a mixer channel over that ring, and its later calls compare the channel's position
 * with the video time. One object therefore works in one direction at a time, until Release puts
 * the counter back to -1.
 */
#include "runtime/sound/pff/pff_sound.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/video/pff_format.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/pff/pff_sound_vorbis.h"

PFF_SOUND* PFF_SOUND::Create(const char* codecName)
{
    if (!codecName)
        return nullptr;
    if (std::strcmp(codecName, kWavName) == 0)
        return new PFF_SOUND_WAV;
    if (std::strcmp(codecName, kVorbisName) == 0)
        return new PFF_SOUND_VORBIS;
    return nullptr;
}

// A virtual call from a destructor never reaches a derived class, so a codec with a Release of its
// own must call it from its own destructor; this second pass then finds the fields already reset.
PFF_SOUND::~PFF_SOUND() { PFF_SOUND::Release(); }

uint32_t PFF_SOUND::FramesFor(double from, double to, uint32_t rate)
{
    // One 25 fps step of 0.04 s at 44100 Hz gives 1764 frames; 0.0333 s is 1468.53 and rounds to
    // 1469.
    const double frames = std::floor((to - from) * double(rate) + 0.5);
    // A NaN fails the first comparison, so it, a backward span and a count beyond 32 bits give 0
    // instead of an undefined conversion.
    return frames > 0.0 && frames < 4294967295.0 ? uint32_t(frames) : 0;
}

bool IsTrackFormat(const WAVE_FORMAT& format)
{
    return format.bitsPerSample == 16 && (format.channels == 1 || format.channels == 2) &&
           format.sampleRate <= PFF_SOUND::kMaxRate;
}

const char* PFF_SOUND::Needs(const WAVE_FORMAT& format) const
{
    return IsTrackFormat(format) ? nullptr : "16-bit PCM of 1 or 2 channels at 192000 Hz at most";
}

void RefuseTrack(const char* codecName, const char* need)
{
    DebugPrint((std::string("Warning : ") + codecName + " track left out, it needs " + need + "\n").c_str());
}

void PFF_SOUND::Release()
{
    // The channel plays from m_buffer, so it is stopped before the buffer's reference is given up.
    if (m_channel != kNoChannel)
        StopChannel(m_channel);
    m_channel = kNoChannel;
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
    m_work.clear();
    m_state = -1;
}

bool PFF_SOUND::MakeBuffer(uint32_t frames, uint32_t rate, uint32_t channels)
{
    // The first call fixes the size; a later block that asks for more still gets the same ring.
    if (m_buffer)
        return true;
    m_buffer = CreateStreamBuffer(frames, rate, channels);
    if (!m_buffer)
        return false;
    m_buffer->state.fetch_or(SOUND_BUFFER::kStream);
    return true;
}

void PFF_SOUND::Append(const void* bytes, uint32_t count)
{
    if (!m_buffer || count == 0)
        return;
    m_buffer->WriteRing(uint32_t(m_state % m_buffer->dataSize), count, bytes);
    // The write offset wraps with the ring: 300 bytes appended at 900 in a ring of 1000 leave it
    // at 200.
    m_state = (m_state + count) % m_buffer->dataSize;
}

bool PFF_SOUND::Start(double time)
{
    if (!m_buffer)
        return true;
    if (m_channel == kNoChannel) {
        // Release leaves m_mix in place, so a channel started again uses the same mix.
        if (!m_mix) {
            m_mix = std::make_unique<FIRST_REFERENCE_DATA>();
            if (MIX* mix = MIX::New()) {
                mix->group = kVideoGroup;
                m_mix->value.SetObject(mix);
            }
        }
        CHANNEL_SETUP setup;
        setup.effects[kMixSlot] = static_cast<EFFECT*>(static_cast<MIX*>(m_mix->value.GetObject()));
        m_channel = StartChannel(m_buffer, true, &setup);
        m_lastPosition = 0;
        return true;
    }
    CHANNEL_LOCKED hold;
    SOUND_CHANNEL* channel = ::GetChannel(m_channel);
    if (!channel)
        return true;
    const uint32_t position = channel->GetPosition();
    // An unmoved position, as while paused, says nothing new about drift, so no correction is
    // based on it.
    if (position == m_lastPosition)
        return true;
    const uint32_t length = m_buffer->dataSize / (m_buffer->channels * 2u);
    if (length > 0) {
        // The time is folded into the ring: with 264600 frames at 44100 Hz, 7.0 s is frame 308700,
        // so place 44100. A channel at 43000 is 1100 behind and left alone; one at 41000 is 3100
        // behind and moved. The signed difference keeps a channel that is ahead from wrapping to a
        // huge value.
        const auto target = uint32_t(uint64_t(double(m_buffer->sampleRate) * time) % length);
        const int64_t drift = int64_t(target) - int64_t(position);
        if (drift > int64_t(kDriftFrames) || drift < -int64_t(kDriftFrames))
            channel->SetPosition(target);
    }
    m_lastPosition = position;
    return true;
}

void PFF_SOUND::Pause()
{
    if (m_channel == kNoChannel)
        return;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = ::GetChannel(m_channel))
        channel->SetPaused(true);
}

void PFF_SOUND::Resume()
{
    if (m_channel == kNoChannel)
        return;
    CHANNEL_LOCKED hold;
    if (SOUND_CHANNEL* channel = ::GetChannel(m_channel))
        channel->SetPaused(false);
}

bool PFF_SOUND::GetPlayPosition(double& seconds)
{
    seconds = 0.0;
    if (m_channel == kNoChannel || !m_buffer || m_buffer->sampleRate == 0)
        return false;
    CHANNEL_LOCKED hold;
    SOUND_CHANNEL* channel = ::GetChannel(m_channel);
    if (!channel)
        return false;
    const uint32_t position = channel->GetPosition();
    // The comparison is with the position Start stored; nothing is stored here, so repeated calls
    // between two Starts can report the same movement.
    if (position == m_lastPosition)
        return false;
    // This is a place within the looping ring, so it falls back to 0 at each lap.
    seconds = double(position) / double(m_buffer->sampleRate);
    return true;
}

void PFF_SOUND::Flush()
{
    // Without a channel there is no play position to clear up to.
    if (m_channel == kNoChannel || !m_buffer || m_state < 0)
        return;
    uint32_t played;
    {
        CHANNEL_LOCKED hold;
        SOUND_CHANNEL* channel = ::GetChannel(m_channel);
        if (!channel)
            return;
        // Positions count sample frames, the ring counts bytes: frame 1000 in 16-bit stereo is
        // byte 4000.
        played = channel->GetPosition() * m_buffer->channels * 2u;
    }
    m_buffer->ClearRing(uint32_t(m_state), played);
}

// ---- "SOUND_WAV"

bool PFF_SOUND_WAV::Encode(IO& input, IO& output, double from, double to)
{
    if (m_state < 0) {
        if (!RiffWaveParse(input, m_format))
            return false;
        if (const char* need = Needs(m_format)) {
            RefuseTrack(kWavName, need);
            return false;
        }
        m_frameBytes = uint32_t(m_format.channels) * 2u;
        m_rate = m_format.sampleRate;
        // The whole header, from the file's start to its first sample.
        const uint32_t headerSize = input.Tell();
        std::vector<uint8_t> header(headerSize);
        // Reading the header back from the start also leaves the input at the first sample, where
        // the copying below begins.
        if (!input.Seek(0) || !ReadExactly(input, header.data(), headerSize) ||
            !output.WriteBlock(header.data(), headerSize))
            return false;
        m_state = m_format.dataSize;
    }
    const uint32_t frames = FramesFor(from, to, m_rate);
    const uint32_t sizeAt = output.Tell();
    // The length is not known until the samples are read, so a 0 holds its place and is
    // overwritten at sizeAt afterwards.
    if (!output.WriteUInt(0))
        return false;
    // Byte by byte up to the end of the data chunk, as far as the file
    // holds it.
    uint32_t copied = 0;
    bool ended = false;
    const uint32_t wanted = frames * m_frameBytes;
    m_work.resize(wanted);
    const auto left = uint32_t(m_state);
    const uint32_t n = wanted < left ? wanted : left;
    for (; copied < n; ++copied) {
        if (!input.ReadUChar(m_work[copied]))
            break;
    }
    // A short block is still written, and then ends the track: with 7056 bytes wanted and 5000
    // left, 5000 are copied and the call returns false. If exactly 7056 are left, it returns true
    // and the next call writes an empty block.
    ended = copied < wanted;
    m_state = int64_t(left - copied);
    if (!output.WriteBlock(m_work.data(), copied) || !output.Seek(sizeAt) || !output.WriteUInt(copied) ||
        !output.SeekFromEnd(0))
        return false;
    return !ended;
}

const char* PFF_SOUND_WAV::NeedsStep(const WAVE_FORMAT& format, uint32_t headerBytes, double step) const
{
    // A 44-byte header, the 4-byte length and 0.04 s of 44100 Hz stereo (7056 bytes) make 7104.
    // The 64-bit product cannot wrap for long steps.
    const uint64_t first = uint64_t(headerBytes) + 4 + uint64_t(FramesFor(0.0, step, format.sampleRate)) *
                                                            format.channels * 2u;
    // The block's track byte is inside its size too.
    return first + 1 <= pff::kLookAhead ? nullptr : "a frame step whose blocks fit the player's 768 KB look-ahead";
}

bool PFF_SOUND_WAV::Decode(IO& input, uint32_t size)
{
    // A track that could not start wrote blocks of its track byte only.
    if (size == 0)
        return true;
    // The payload is taken whole, then read from memory: the WAV header
    // and the length cannot reach past it.
    std::vector<uint8_t> payload(size);
    if (!ReadExactly(input, payload.data(), size))
        return false;
    IO_MEM_EXTERNAL view(static_cast<const void*>(payload.data()), size, false);
    // Only the first block that has a payload carries the WAV header; later ones begin directly
    // with their length.
    if (m_state < 0) {
        if (!RiffWaveParse(view, m_format) || !IsTrackFormat(m_format))
            return false;
        m_frameBytes = uint32_t(m_format.channels) * 2u;
        m_rate = m_format.sampleRate;
        m_state = 0;
    }
    uint32_t length;
    if (!view.ReadUInt(length) || length > size - view.Tell())
        return false;
    // The last block of data that ends inside a sample frame holds the
    // bytes that could be read: its whole frames play.
    const uint32_t whole = length - length % m_frameBytes;
    // The ring is made at the first samples, sized from the block.
    const uint32_t frames = std::max<uint32_t>(2 * m_rate, kRingBlocks * (whole / m_frameBytes));
    // At 44100 Hz, blocks of 1764 frames need 56448 for 32 of them, so the two-second minimum of
    // 88200 wins; blocks of 4410 frames give 141120.
    if (!MakeBuffer(frames, m_rate, m_format.channels))
        return false;
    // Leaving out a partial frame keeps the write offset on a frame boundary; stray bytes would
    // shift the samples of later blocks.
    Append(payload.data() + view.Tell(), whole);
    return true;
}
