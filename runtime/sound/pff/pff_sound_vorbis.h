// PFF_SOUND_VORBIS: the "SOUND_VORBIS" track: Ogg Vorbis pages encoded
// (libvorbisenc, 2 channels at 44100 Hz, quality mode near 96 kbit/s) from
// a 16-bit 44100 Hz WAV file, mono input copied to both channels. The
// first block carries the three header pages; a block holds the pages the
// encoder released for its stretch, or a u32 0 when the encoder already
// ran ahead of the frame times; the track's blocks go on until the frames
// cover all of the input's sound, past the stream's last page. Played blocks are decoded (libvorbis) into
// a 6-second stream buffer of 16-bit stereo.
//
// What always holds: pages never span blocks; a block is decoded from its
// own bytes only; broken pages and packets are passed with a message; the
// decoded samples of a block go to the ring whole; a block decodes to at
// most what the frame step plays (up to one ring) and one ring besides
// (more than one Ogg page of the encoder's packets holds), so a crafted
// block of tiny packets cannot take memory without bound: more is damaged.
#pragma once

#include <memory>

#include "runtime/sound/pff/pff_sound.h"

class PFF_SOUND_VORBIS final : public PFF_SOUND {
public:
    static constexpr uint32_t kRate = 44100;
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kRingFrames = 264600;  // 6 seconds

    PFF_SOUND_VORBIS();
    ~PFF_SOUND_VORBIS() override;

    bool Encode(IO& input, IO& output, double from, double to) override;
    bool Decode(IO& input, uint32_t size) override;
    const char* Needs(const WAVE_FORMAT& format) const override;
    void Release() override;

private:
    struct ENCODER;
    struct DECODER;
    // Feeds `frames` frames to the encoder and writes the pages it
    // releases (`wrote` set when it wrote one); false when a write fails.
    bool EncodeStep(IO& input, IO& output, uint32_t frames, bool& wrote);
    // The most sample frames one block may decode to.
    uint32_t MaxBlockFrames() const;

    std::unique_ptr<ENCODER> m_encoder;
    std::unique_ptr<DECODER> m_decoder;
    WAVE_FORMAT m_format;
    uint64_t m_fed = 0;
    uint64_t m_due = 0;
    uint64_t m_inputFrames = 0;  // frames read from the input
    bool m_inputEnded = false;
    bool m_ended = false;
};
