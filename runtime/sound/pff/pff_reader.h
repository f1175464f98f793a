// PFF_READER: reads a PFF file (runtime/media/video/pff_format.h) through
// the player's ring: the header, which makes the video codec and the chosen
// sound track's codec, then the frames, each decoded block by block into
// its codec unless the frame is already late, when it is skipped whole by
// its size.
//
// The sound track chosen is the last one whose language code equals the
// program's language, else track 0. A later video entry than the first is
// ignored; "TEXT" entries and unknown strings are skipped.
//
// What always holds: the file is outside input. Every string is bounded
// (259 characters and the NUL), every frame time is a finite number of
// seconds, every block lies within the look-ahead
// and within its frame, a block's codec consumes exactly the block's
// bytes or the read fails, and any failed read ends the frames quietly
// (what was queued still plays).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/media/video/pff_ring.h"
#include "runtime/media/video/pff_video.h"
#include "runtime/sound/pff/pff_sound.h"

class PFF_READER {
public:
    // What the reading thread asks of its player.
    class PACER {
    public:
        virtual ~PACER() = default;
        // Waits while the queue is full; false when the reading must stop.
        virtual bool WaitForRoom() = 0;
        // The player's clock: frames whose time is below it are late.
        virtual double GetClock() = 0;
        // A decoded frame enters the queue.
        virtual void Queue(double time) = 0;
    };

    // `textureName`: the texture the video is shown through (null: none,
    // as the encoder and the fuzz target read).
    PFF_READER(PFF_SOURCE& source, const char* textureName);

    // Fills the ring and reads the header; false when the file is not a
    // PFF file.
    bool ReadHeader(uint16_t language);
    // Reads frames until "ENDFILE", a failed read or a false from the
    // pacer; then flushes the sound track.
    void ReadFrames(PACER& pacer);

    PFF_VIDEO* GetVideo() const { return m_video.get(); }
    PFF_SOUND* GetSound() const { return m_sound.get(); }
    // The header's sound entries, and the one chosen.
    uint32_t GetTrackCount() const { return m_tracks; }
    uint32_t GetChosenTrack() const { return m_chosen; }
    // Why the frames ended: "" at "ENDFILE" or a stop, else what failed.
    const std::string& GetEnd() const { return m_end; }

private:
    bool ReadString(char (&text)[260]);
    // Reads a frame's size and time (after "FRAME"); false on a failure.
    bool ReadFrameHeader(uint32_t& size, double& time);
    // Reads one frame's blocks up to "ENDFRAME"; false on a failure.
    bool ReadBlocks(uint32_t frameSize);
    bool Fail(const char* why);

    PFF_RING m_ring;
    std::string m_textureName;
    bool m_makeTexture;
    PFF_VIDEO::PTR m_video;
    std::unique_ptr<PFF_SOUND> m_sound;
    uint32_t m_tracks = 0;
    uint32_t m_chosen = 0;
    std::string m_end;
    bool m_decodedAny = false;  // a frame's blocks were decoded, at this time:
    double m_lastDecoded = 0.0;
};
