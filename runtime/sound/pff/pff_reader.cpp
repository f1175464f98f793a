/*
 * Parses a PFF stream in two stages that share one look-ahead ring. ReadHeader must come first,
 * since it creates the video and sound codecs and picks the track that the frame blocks are
 * matched against. ReadFrames then loops: it waits for the pacer, drops frames the clock has
 * passed, hands each block of the next one to its codec and queues the frame's time. A failure in
 * the frames leaves its reason in m_end, while a normal ENDFILE leaves it empty.
 */
#include "runtime/sound/pff/pff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/media/video/pff_format.h"

// A null name is kept as "" and turns texture making off; CreateTexture is still called, with that
// flag false.
PFF_READER::PFF_READER(PFF_SOURCE& source, const char* textureName)
    : m_ring(source), m_textureName(textureName ? textureName : ""), m_makeTexture(textureName != nullptr)
{
}

bool PFF_READER::Fail(const char* why)
{
    m_end = why;
    return false;
}

bool PFF_READER::ReadString(char (&text)[260])
{
    const bool good = m_ring.ReadString(text, pff::kMaxString);
    m_ring.Refill();
    return good;
}

// The language packs two characters, high byte first: 0x4652 selects "FR". A false return sets no
// reason in m_end.
bool PFF_READER::ReadHeader(uint16_t language)
{
    m_ring.Fill();
    char text[pff::kMaxString];
    if (!ReadString(text) || std::strcmp(text, pff::kMagic) != 0)
        return false;
    const char wanted[3] = {char(language >> 8), char(language & 0xFF), 0};
    for (;;) {
        if (!ReadString(text))
            return false;
        if (std::strcmp(text, pff::kEndHeader) == 0)
            break;
        if (pff::HasKind(text, pff::kVideo)) {
            if (!m_video) {
                m_video.reset(PFF_VIDEO::Create(text));
                if (m_video)
                    m_video->CreateTexture(m_textureName.c_str(), m_makeTexture);
            }
        } else if (pff::HasKind(text, pff::kSound)) {
            char code[pff::kMaxLanguage];
            if (!m_ring.ReadString(code, pff::kMaxLanguage))
                return false;
            m_ring.Refill();
            // Every sound entry takes a number, even one whose codec is unknown, because blocks
            // refer to tracks by header position. Track 0 is the default and a later language
            // match replaces it: with EN then FR and "FR" wanted, m_chosen goes from 0 to 1.
            const uint32_t track = m_tracks++;
            if (track == 0 || std::strcmp(code, wanted) == 0) {
                m_sound.reset(PFF_SOUND::Create(text));
                m_chosen = track;
            }
        }
        // Anything else ("TEXT" and its code) is passed one string at a
        // time.
    }
    return true;
}

bool PFF_READER::ReadBlocks(uint32_t frameSize)
{
    // The frame's bytes after its time, and the part of them the blocks
    // have used.
    const uint32_t frameEnd = m_ring.Tell() + frameSize - 8;
    // The size counts the 8 bytes of the time, already read here: size 100 at position 50 ends at
    // 142.
    char name[pff::kMaxString];
    for (;;) {
        if (!ReadString(name))
            return Fail("a block name cannot be read");
        if (std::strcmp(name, pff::kEndFrame) == 0)
            return m_ring.Tell() == frameEnd || Fail("a frame's size does not match its blocks");
        uint32_t size;
        if (!m_ring.ReadUInt(size))
            return Fail("a block size cannot be read");
        const uint32_t start = m_ring.Tell();
        // The min keeps the unsigned subtraction from wrapping when the position is already past
        // the frame's end; the room left is then 0.
        if (size > pff::kLookAhead || size > frameEnd - std::min(frameEnd, start))
            return Fail("a block is larger than the frame or the look-ahead");
        bool good;
        if (pff::HasKind(name, pff::kVideo)) {
            good = m_video && m_video->Decode(m_ring, size);
        } else if (pff::HasKind(name, pff::kSound)) {
            uint8_t track;
            if (size == 0 || !m_ring.ReadUChar(track))
                return Fail("a sound block has no track");
            // The track byte belongs to the block's size, so size - 1 bytes remain for the codec
            // or the skip.
            if (track == m_chosen && m_sound)
                good = m_sound->Decode(m_ring, size - 1);
            else
                good = m_ring.Skip(int32_t(size - 1));
        } else {
            return Fail("a frame holds a block of an unknown kind");
        }
        // A codec must consume exactly its block, or the next name would be read from the wrong
        // place.
        if (!good || m_ring.Tell() != start + size)
            return Fail("a block cannot be decoded");
        m_ring.Refill();
    }
}

bool PFF_READER::ReadFrameHeader(uint32_t& size, double& time)
{
    if (!m_ring.ReadUInt(size) || !m_ring.ReadDouble(time) || size < pff::kFrameOverhead)
        return Fail("a frame header cannot be read");
    // A time that is no number of seconds would never be reached (or
    // always be passed): the video would stand still for ever.
    return std::isfinite(time) || Fail("a frame time is not a number of seconds");
}

void PFF_READER::ReadFrames(PACER& pacer)
{
    char text[pff::kMaxString];
    m_end.clear();
    while (pacer.WaitForRoom()) {
        if (!ReadString(text)) {
            Fail("the file ends without ENDFILE");
            break;
        }
        if (std::strcmp(text, pff::kEndFile) == 0)
            break;
        if (std::strcmp(text, pff::kFrame) != 0)
            continue;
        uint32_t size;
        double time;
        if (!ReadFrameHeader(size, time))
            break;
        // Late frames are skipped whole, without decoding.
        bool more = true;
        // The clock is read again for each frame. At clock 1.0, frames at 0.90 and 0.95 are
        // skipped and one at 1.0 is decoded.
        while (more && pacer.GetClock() > time) {
            if (!m_ring.SkipForward(size - 8) || !ReadString(text) || std::strcmp(text, pff::kFrame) != 0) {
                // Reaching ENDFILE while skipping is a normal end, so no reason is set.
                if (std::strcmp(text, pff::kEndFile) != 0)
                    Fail("a late frame cannot be skipped");
                more = false;
            } else {
                more = ReadFrameHeader(size, time);
            }
        }
        if (!more)
            break;
        // The sound track's blocks are bounded by the step between the
        // frames decoded.
        if (m_sound && m_decodedAny && time > m_lastDecoded)
            m_sound->SetFrameStep(time - m_lastDecoded);
        if (!ReadBlocks(size))
            break;
        m_decodedAny = true;
        // Skipped frames do not move this, so the next step spans them: decoded at 1.0, skipped at
        // 1.5, decoded at 2.0 gives a step of 1.0.
        m_lastDecoded = time;
        // Queued only after its blocks are decoded, so a queued time has its data in the codecs.
        pacer.Queue(time);
    }
    // Reached on failures as well as at ENDFILE, so sound already decoded is flushed either way.
    if (m_sound)
        m_sound->Flush();
}
