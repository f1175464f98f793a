// PFF_SOUND_VORBIS: the "SOUND_VORBIS" track: Ogg Vorbis pages encoded
// (libvorbisenc, 2 channels at 44100 Hz, quality mode near 96 kbit/s) from
// a 16-bit 44100 Hz WAV file, mono input copied to both channels. The
// first block carries the three header pages; a block holds the pages the
// encoder released for its stretch, or a u32 0 when the encoder already
// ran ahead of the frame times; the track's blocks go on until the frames
// cover all of the input's sound, past the stream's last page. Played
// blocks are decoded (libvorbis) into a ring of 16-bit stereo that holds
// the frames the player decodes ahead (32 frame steps, at least 6
// seconds), made once the frame step is known.
//
// What always holds: pages never span blocks; a block is decoded from its
// own bytes only; broken pages and packets are passed with a message; the
// decoded samples of a block go to the ring whole; a block decodes to at
// most what the frame step plays (up to one ring) and one ring besides
// (more than one Ogg page of the encoder's packets holds), so a crafted
// block of tiny packets cannot take memory without bound: more is damaged;
// the ring is made on the decode thread before the second frame is queued
// (or at the end of the frames), so before the player's Play returns and
// the main thread starts its channel.
#pragma once

#include <memory>
#include <vector>

#include "runtime/sound/pff/pff_sound.h"

class PFF_SOUND_VORBIS final : public PFF_SOUND {
public:
    static constexpr uint32_t kRate = 44100;
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kRingFrames = 264600;  // 6 seconds
    // The ring holds the blocks of the frames the player decodes ahead (at
    // least 6 seconds), up to two minutes: steps up to 3.75 s.
    static constexpr uint32_t kMaxRingFrames = 120 * kRate;

    PFF_SOUND_VORBIS();
    ~PFF_SOUND_VORBIS() override;

    bool Encode(IO& input, IO& output, double from, double to) override;
    bool Decode(IO& input, uint32_t size) override;
    const char* Needs(const WAVE_FORMAT& format) const override;
    // The ring holds the frames the player decodes ahead: a step above
    // this many seconds cannot be held.
    const char* NeedsStep(const WAVE_FORMAT& format, uint32_t headerBytes, double step) const override;
    void Release() override;
    void Flush() override;
    void SetFrameStep(double seconds) override;

private:
    struct ENCODER;
    struct DECODER;
    // Feeds `frames` frames to the encoder and writes the pages it
    // releases (`wrote` set when it wrote one); false when a write fails.
    bool EncodeStep(IO& input, IO& output, uint32_t frames, bool& wrote);
    // The most sample frames one block may decode to.
    uint32_t MaxBlockFrames() const;
    // The ring's frames for a frame step (0: not known).
    static uint64_t RingFrames(double step);
    // Makes the ring once the frame step is known (or the frames end) and
    // moves the samples decoded before into it.
    bool MakeRing();
    // Appends decoded samples: to the ring, or kept until it is made.
    void AppendSamples(const std::vector<int16_t>& pcm);

    std::unique_ptr<ENCODER> m_encoder;
    std::unique_ptr<DECODER> m_decoder;
    WAVE_FORMAT m_format;
    uint64_t m_fed = 0;
    uint64_t m_due = 0;
    uint64_t m_inputFrames = 0;  // frames read from the input
    bool m_inputEnded = false;
    bool m_ended = false;
    std::vector<int16_t> m_pending;  // decoded before the ring was made
};
