/*
 * Turns WAV samples into Ogg Vorbis pages, and each block's pages back into 16-bit stereo for the
 * ring. Encoding weighs three frame counts against each other: what the blocks have asked for,
 * what the encoder was offered and what the input really held; they decide whether a call feeds
 * the encoder and whether the track goes on. Decoded samples wait in m_pending until the frame
 * step fixes the ring's size, and go straight to the ring after that. The library state of each
 * direction sits in a helper struct, made at that direction's first block.
 */
#include "runtime/sound/pff/pff_sound_vorbis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/sound/buffers/sound_buffer.h"

// The stream, dsp and block are set up only after the encoder settings were accepted, so `started`
// tells the destructor whether they exist. The info goes last because the dsp state refers to it.
struct PFF_SOUND_VORBIS::ENCODER {
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool started = false;

    ~ENCODER()
    {
        if (started) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

struct PFF_SOUND_VORBIS::DECODER {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    int headers = 0;  // header packets read (3: synthesis ready)
    bool streamStarted = false;
    std::vector<int16_t> pcm;

    DECODER()
    {
        ogg_sync_init(&sync);
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~DECODER()
    {
        // Only a count of exactly 3 means that dsp and block were set up; 0 to 2 is too early, and
        // 4 marks a refused stream.
        if (headers == 3) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (streamStarted)
            ogg_stream_clear(&stream);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        ogg_sync_clear(&sync);
    }
};

namespace {

// A page only points into libogg's own memory, which later calls on the stream may reuse, so it is
// written out before the next one is requested.
bool WritePage(IO& output, const ogg_page& page)
{
    return output.WriteBlock(page.header, uint32_t(page.header_len)) &&
           output.WriteBlock(page.body, uint32_t(page.body_len));
}

}  // namespace

PFF_SOUND_VORBIS::PFF_SOUND_VORBIS() = default;

PFF_SOUND_VORBIS::~PFF_SOUND_VORBIS() { PFF_SOUND_VORBIS::Release(); }

const char* PFF_SOUND_VORBIS::Needs(const WAVE_FORMAT& format) const
{
    // Nothing here resamples, so a 48000 Hz file is refused although the WAV codec takes it.
    return IsTrackFormat(format) && format.sampleRate == kRate ? nullptr : "16-bit PCM at 44100 Hz, 1 or 2 channels";
}

void PFF_SOUND_VORBIS::Release()
{
    PFF_SOUND::Release();
    m_decoder.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<int16_t>().swap(m_pending);
}

bool PFF_SOUND_VORBIS::EncodeStep(IO& input, IO& output, uint32_t frames, bool& wrote)
{
    // One step offers the encoder up to `frames` frames, then drains whatever it has ready. Vorbis
    // collects samples over several steps, so a step may well produce no page; Encode repeats it
    // until `wrote` is set or the stream ends.
    ENCODER& e = *m_encoder;
    if (!m_inputEnded) {
        float** buffer = vorbis_analysis_buffer(&e.dsp, int(frames));
        const uint32_t frameBytes = m_format.channels * 2u;
        uint32_t read = 0;
        for (; read < frames; ++read) {
            // Up to the end of the data chunk, as far as the file holds it.
            int16_t left, right;
            // m_state holds the data bytes still unread, so chunks that follow the samples are
            // never taken for sound. A file cut short ends the input in the same way.
            if (m_state < int64_t(frameBytes) || !input.ReadShort(left) ||
                (m_format.channels == 2 && !input.ReadShort(right))) {
                m_inputEnded = true;
                break;
            }
            m_state -= frameBytes;
            ++m_inputFrames;
            if (m_format.channels == 1)
                right = left;
            // The factor is 1/32768: -32768 becomes -1.0 and 16384 becomes 0.5.
            buffer[0][read] = float(left) * 3.0517578125e-05f;
            buffer[1][read] = float(right) * 3.0517578125e-05f;
        }
        // The full stretch is counted even when the input ran out within it, since m_fed is
        // compared with m_due, which also grows by whole stretches. The frames really read are in
        // m_inputFrames.
        m_fed += frames;
        // A count of 0 ends the stream: it is told once, at the end.
        if (read > 0)
            vorbis_analysis_wrote(&e.dsp, int(read));
        if (m_inputEnded)
            vorbis_analysis_wrote(&e.dsp, 0);
    }
    // Each analysed block passes through the bitrate stage, which hands out the packets; the
    // packets gather in the Ogg stream until a page is full. The loops run until each stage is
    // empty, because one step can release several blocks.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            ogg_page page;
            while (!m_ended && ogg_stream_pageout(&e.stream, &page)) {
                if (!WritePage(output, page))
                    return false;
                wrote = true;
                DebugPrint("EOC\n");
                // The end-of-stream page is the last one written: m_ended stops this loop and
                // further feeding.
                if (ogg_page_eos(&page)) {
                    DebugPrint("EOS\n");
                    m_ended = true;
                }
            }
        }
    }
    return true;
}

bool PFF_SOUND_VORBIS::Encode(IO& input, IO& output, double from, double to)
{
    if (m_state < 0) {
        if (!RiffWaveParse(input, m_format) || Needs(m_format)) {
            DebugPrint("Warning Vorbis Encode :  need a .wav!");
            return false;
        }
        m_encoder = std::make_unique<ENCODER>();
        ENCODER& e = *m_encoder;
        vorbis_info_init(&e.info);
        // The nominal 96000 bit/s picks a quality level, then the null argument switches bitrate
        // management off, leaving variable bitrate. That call has to come between the setup and
        // vorbis_encode_setup_init, which fixes the settings.
        if (vorbis_encode_setup_managed(&e.info, kChannels, kRate, -1, 96000, -1) != 0 ||
            vorbis_encode_ctl(&e.info, OV_ECTL_RATEMANAGE2_SET, nullptr) != 0 || vorbis_encode_setup_init(&e.info) != 0) {
            DebugPrint("mauvaise initialisation de vorbis");
            m_encoder.reset();
            return false;
        }
        vorbis_comment_init(&e.comment);
        vorbis_comment_add(&e.comment, "Track encoded using quorl interface.");
        vorbis_analysis_init(&e.dsp, &e.info);
        vorbis_block_init(&e.dsp, &e.block);
        ogg_stream_init(&e.stream, std::rand());
        e.started = true;
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &code);
        ogg_stream_packetin(&e.stream, &header);
        ogg_stream_packetin(&e.stream, &comments);
        ogg_stream_packetin(&e.stream, &code);
        ogg_page page;
        // Flushing forces the headers out even though their page is not full, so audio packets
        // start on a fresh page, as Vorbis in Ogg requires.
        while (ogg_stream_flush(&e.stream, &page))
            if (!WritePage(output, page))
                return false;
        m_rate = kRate;
        m_state = m_format.dataSize;
    }
    const uint32_t frames = FramesFor(from, to, m_rate);
    // With steps of 1764 frames, if the first page takes five steps, m_fed reaches 8820. Calls 2
    // to 5 bring m_due to 8820 at most, below m_fed + 1764, and write a block without pages; call
    // 6 brings it to 10584 and feeds again.
    m_due += frames;
    bool wrote = false;
    // Unless the encoder already took this stretch (or the stream has
    // ended), it is fed until it releases a page.
    if (!m_ended && m_due >= m_fed + frames) {
        while (!wrote && !m_ended) {
            if (!EncodeStep(input, output, frames, wrote))
                return false;
        }
    }
    // A block without pages.
    if (!wrote && !output.WriteUInt(0))
        return false;
    // The stream's pages run ahead of the frame times: once they are all
    // written, the track goes on (with blocks without pages) until its
    // frames cover the sound.
    return !m_ended || m_due < m_inputFrames;
}

uint32_t PFF_SOUND_VORBIS::MaxBlockFrames() const
{
    // A step of 0.04 s allows 1764 + 264600 = 266364 frames, and a step of 10 s is capped at
    // 529200. While the step is unknown the limit is 264600, the size of the smallest ring, so one
    // block kept in m_pending fits it.
    return std::min(FramesFor(0.0, m_frameStep, kRate), kRingFrames) + kRingFrames;
}

bool PFF_SOUND_VORBIS::Decode(IO& input, uint32_t size)
{
    if (size == 0)
        return true;
    if (!m_decoder) {
        m_decoder = std::make_unique<DECODER>();
        m_rate = kRate;
        m_frameBytes = 4;
        // The write offset starts at 0 even if there is no ring yet; the first Append after
        // MakeRing relies on that.
        m_state = 0;
        // A track whose first block comes after the step is known.
        if (m_frameStep > 0.0 && !MakeRing())
            return false;
    }
    DECODER& d = *m_decoder;
    // A stream whose headers were refused decodes nothing more.
    if (d.headers > 3)
        return false;
    char* bytes = ogg_sync_buffer(&d.sync, long(size));
    if (!bytes || !ReadExactly(input, bytes, size))
        return false;
    // Starting from 1 keeps a block shorter than 4 bytes from passing as the marker of a block
    // without pages. Real pages begin with "OggS", so their first word is never 0.
    uint32_t marker = 1;
    if (size >= 4)
        std::memcpy(&marker, bytes, 4);
    if (marker == 0)
        return size == 4;
    // Bytes count for libogg only from here on, so a marker block, which returned above, leaves
    // nothing in the page search.
    ogg_sync_wrote(&d.sync, long(size));
    d.pcm.clear();
    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&d.sync, &page);
        if (got == 0)
            break;
        // A negative result means bytes were skipped to find a page start; the search goes on from
        // there. 0 means the block has no further complete page.
        if (got < 0) {
            DebugPrint("corrupt mais on continue\n");
            continue;
        }
        if (!d.streamStarted) {
            if (d.headers != 0 || ogg_stream_init(&d.stream, ogg_page_serialno(&page)) != 0) {
                DebugPrint("Error initializing Ogg bitstream data");
                return false;
            }
            d.streamStarted = true;
        }
        if (ogg_stream_pagein(&d.stream, &page) != 0) {
            DebugPrint(d.headers == 0 ? "Error reading first page of Ogg bitstream data." : "corrupt mais on continue\n");
            if (d.headers == 0)
                return false;
            continue;
        }
        ogg_packet packet;
        int out;
        while ((out = ogg_stream_packetout(&d.stream, &packet)) != 0) {
            // A negative result reports a gap in the packets, after which the next packet can
            // still be read.
            if (out < 0) {
                DebugPrint("prout\n");
                continue;
            }
            if (d.headers < 3) {
                if (vorbis_synthesis_headerin(&d.info, &d.comment, &packet) < 0) {
                    DebugPrint(d.headers == 0 ? "This Ogg bitstream does not contain Vorbis audio data."
                                              : "Corrupt secondary header. Exiting");
                    return false;
                }
                // The third header completes the codec setup, and only then can the synthesis
                // state be built from the info.
                if (++d.headers == 3) {
                    if (d.info.channels < 1 || d.info.channels > 2 || d.info.rate != long(kRate) ||
                        vorbis_synthesis_init(&d.dsp, &d.info) != 0) {
                        DebugPrint("This Ogg bitstream does not contain Vorbis audio data.");
                        // Any value above 3 also makes later calls of Decode fail at once.
                        d.headers = 4;  // nothing to clear but the info
                        return false;
                    }
                    vorbis_block_init(&d.dsp, &d.block);
                }
                continue;
            }
            if (vorbis_synthesis(&d.block, &packet) == 0)
                vorbis_synthesis_blockin(&d.dsp, &d.block);
            float** samples;
            int frames;
            while ((frames = vorbis_synthesis_pcmout(&d.dsp, &samples)) > 0) {
                const int piece = frames < 1024 ? frames : 1024;
                // The check comes before the samples are stored, so d.pcm never grows past the
                // limit.
                if (d.pcm.size() / kChannels + size_t(piece) > MaxBlockFrames()) {
                    DebugPrint("Warning Vorbis : a block decodes to more than its frames can play\n");
                    return false;
                }
                for (int i = 0; i < piece; ++i) {
                    for (uint32_t c = 0; c < kChannels; ++c) {
                        // A mono stream gives channel 0 to both sides. Values are clipped before
                        // the cast, since decoded Vorbis can exceed full scale: 1.2 would be 39320
                        // and becomes 32767.
                        float v = samples[d.info.channels == 1 ? 0 : c][i] * 32767.0f;
                        v = v > 32767.0f ? 32767.0f : (v < -32767.0f ? -32767.0f : v);
                        d.pcm.push_back(int16_t(v));
                    }
                }
                // This tells libvorbis how many frames were taken; without it the next
                // vorbis_synthesis_pcmout would return the same ones.
                vorbis_synthesis_read(&d.dsp, piece);
            }
        }
    }
    // All three headers must arrive within one block; a stream that stops after one or two is
    // refused.
    if (d.headers < 3 && d.headers != 0) {
        DebugPrint("end of file before finding all vorbis headers!");
        return false;
    }
    // Samples leave d.pcm only here, so a block that fails partway adds nothing to the ring.
    AppendSamples(d.pcm);
    return true;
}

uint64_t PFF_SOUND_VORBIS::RingFrames(double step)
{
    // A step of 0.04 s needs 32 * 1764 = 56448 frames and gets the minimum of 264600; 1 s gets
    // 1411200; 3.75 s gets exactly the maximum of 5292000. Capping the step at 3600 s keeps
    // FramesFor from returning 0 for a huge one, which would choose the smallest ring.
    const uint64_t ahead = uint64_t(kRingBlocks) * FramesFor(0.0, std::min(step, 3600.0), kRate);
    return std::min<uint64_t>(std::max<uint64_t>(ahead, kRingFrames), kMaxRingFrames);
}

const char* PFF_SOUND_VORBIS::NeedsStep(const WAVE_FORMAT&, uint32_t, double step) const
{
    // A step of 4 s would need 5644800 frames, above 5292000, and is refused.
    return uint64_t(kRingBlocks) * FramesFor(0.0, step, kRate) <= kMaxRingFrames
               ? nullptr
               : "a frame step of at most 3.75 s, whose frames decoded ahead its ring holds";
}

bool PFF_SOUND_VORBIS::MakeRing()
{
    if (m_buffer)
        return true;
    if (!MakeBuffer(uint32_t(RingFrames(m_frameStep)), kRate, kChannels))
        return false;
    // The waiting samples go in before any newer ones, so the sound keeps its order.
    Append(m_pending.data(), uint32_t(m_pending.size() * sizeof(int16_t)));
    std::vector<int16_t>().swap(m_pending);
    return true;
}

void PFF_SOUND_VORBIS::AppendSamples(const std::vector<int16_t>& pcm)
{
    if (m_buffer)
        Append(pcm.data(), uint32_t(pcm.size() * sizeof(int16_t)));
    else
        m_pending.insert(m_pending.end(), pcm.begin(), pcm.end());
}

void PFF_SOUND_VORBIS::SetFrameStep(double seconds)
{
    PFF_SOUND::SetFrameStep(seconds);
    // Without a decoder no block has come yet; Decode then makes the ring itself from the stored
    // step.
    if (m_decoder)
        MakeRing();
}

void PFF_SOUND_VORBIS::Flush()
{
    // A file with a single frame never gets a step, so its samples are still waiting here; they
    // get the minimum ring before the base class looks for a buffer.
    if (m_decoder)
        MakeRing();
    PFF_SOUND::Flush();
}
