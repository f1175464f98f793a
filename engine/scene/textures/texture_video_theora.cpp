// qzcVideoCodecTheora: Ogg Theora video with an optional Vorbis sound track,
// decoded through libogg, libtheora's th_ interface and libvorbis.
//
// The file is outside input: pages and packets go through libogg's checks,
// every header through the codec libraries, and reads never ask the file
// for more bytes than it has left. A frame is converted over its picture
// region only, with chroma indexed by the stream's sampling (4:2:0, 4:2:2 or
// 4:4:4); the picture offset counts from the top of the coded frame.
//
// Timing: frame n stands for the span [n, n + 1) frame periods of the clip
// (libtheora's granule time is the END of that span). A frame is due once
// the summed elapsed time reaches its start and is late, dropped unshown,
// only once that time reaches its end, i.e. once the next frame is due. So
// whole-period steps show every frame however the float steps round, and
// no frame is judged against a time later than the update that shows it:
// an update reads on until a frame is ready or the file has no more.
#include <cmath>
#include <cstring>
#include <new>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/textures/texture_video.h"

namespace {

constexpr int kFeed = 4096;      // bytes handed to libogg at a time
constexpr unsigned kMaxSide = 8192;  // largest frame side accepted

class qzcVideoCodecTheora : public qzcVideoCodec {
public:
    explicit qzcVideoCodecTheora(qzcBaseFile* file) : m_file(file)
    {
        ogg_sync_init(&m_sync);
        th_info_init(&m_tinfo);
        th_comment_init(&m_tcomment);
        vorbis_info_init(&m_vinfo);
        vorbis_comment_init(&m_vcomment);
    }
    ~qzcVideoCodecTheora() override
    {
        if (m_vorbisStarted) {
            vorbis_block_clear(&m_vblock);
            vorbis_dsp_clear(&m_vdsp);
        }
        if (m_theoraHeaders)
            ogg_stream_clear(&m_tstream);
        if (m_vorbisHeaders)
            ogg_stream_clear(&m_vstream);
        if (m_decoder)
            th_decode_free(m_decoder);
        if (m_setup)
            th_setup_free(m_setup);
        th_comment_clear(&m_tcomment);
        th_info_clear(&m_tinfo);
        vorbis_comment_clear(&m_vcomment);
        vorbis_info_clear(&m_vinfo);
        ogg_sync_clear(&m_sync);
        m_file = nullptr;
    }
    static void* operator new(size_t size) { return qzMalloc(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return qzMalloc(size); }
    static void operator delete(void* block) noexcept { qzFree(block); }

    int32_t Open() override;
    void Destroy() override { delete this; }
    int32_t Update(float elapsed, int32_t fill) override;
    int32_t GetWidth() override { return m_decoder ? int32_t(m_tinfo.pic_width) : 0; }
    int32_t GetHeight() override { return m_decoder ? int32_t(m_tinfo.pic_height) : 0; }
    int32_t GetSampleRate() override { return m_vorbisStarted ? int32_t(m_vinfo.rate) : 0; }
    int32_t GetChannelCount() override { return m_vorbisStarted ? m_vinfo.channels : 0; }
    void WriteFrame(uint8_t* pixels, int32_t pitch) override;

private:
    // Hands up to kFeed more bytes of the file to libogg: the count (0 at
    // the end of the file or on a failed read).
    int Feed();
    void QueuePage();
    // One decoding step: true when it took more of the file (pages queued).
    bool Step(double elapsed);

    qztPtr<qzcBaseFile> m_file;
    ogg_sync_state m_sync;
    ogg_page m_page;
    ogg_stream_state m_tstream;
    ogg_stream_state m_vstream;
    th_info m_tinfo;
    th_comment m_tcomment;
    th_setup_info* m_setup = nullptr;
    th_dec_ctx* m_decoder = nullptr;
    vorbis_info m_vinfo;
    vorbis_comment m_vcomment;
    vorbis_dsp_state m_vdsp;
    vorbis_block m_vblock;
    bool m_vorbisStarted = false;
    int m_theoraHeaders = 0;
    int m_vorbisHeaders = 0;
    int m_ppMax = 0, m_ppLevel = 0, m_ppStep = 0;
    bool m_frameReady = false;
    ogg_int64_t m_granule = -1;
    double m_frameTime = 0.0;  // start of the decoded frame's span, -1 unknown
    double m_frameEnd = 0.0;   // its end, the next frame's start
    bool m_soundReady = false;
    int64_t m_frames = 0, m_late = 0;
    double m_time = 0.0;
    bool m_atEnd = false;
};

int qzcVideoCodecTheora::Feed()
{
    const int32_t left = m_file->GetSize() - m_file->GetPosition();
    const int n = left < kFeed ? int(left) : kFeed;
    if (n <= 0)
        return 0;
    char* buffer = ogg_sync_buffer(&m_sync, n);
    if (!buffer || m_file->Read(buffer, n) != qzOK)
        return 0;
    ogg_sync_wrote(&m_sync, n);
    return n;
}

void qzcVideoCodecTheora::QueuePage()
{
    if (m_theoraHeaders)
        ogg_stream_pagein(&m_tstream, &m_page);
    if (m_vorbisHeaders)
        ogg_stream_pagein(&m_vstream, &m_page);
}

int32_t qzcVideoCodecTheora::Open()
{
    end = 0;
    ogg_packet packet;
    bool headersPhase = true;
    // Beginning-of-stream pages name the streams.
    while (headersPhase) {
        if (Feed() == 0)
            break;
        while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            if (!ogg_page_bos(&m_page)) {
                QueuePage();
                headersPhase = false;
                break;
            }
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&trial, &m_page);
            if (ogg_stream_packetout(&trial, &packet) != 1) {
                ogg_stream_clear(&trial);
                continue;
            }
            if (!m_theoraHeaders && th_decode_headerin(&m_tinfo, &m_tcomment, &m_setup, &packet) >= 0) {
                std::memcpy(&m_tstream, &trial, sizeof(trial));
                m_theoraHeaders = 1;
            } else if (!m_vorbisHeaders && vorbis_synthesis_headerin(&m_vinfo, &m_vcomment, &packet) >= 0) {
                std::memcpy(&m_vstream, &trial, sizeof(trial));
                m_vorbisHeaders = 1;
            } else {
                ogg_stream_clear(&trial);
            }
        }
    }
    // The remaining headers of the streams found.
    while ((m_theoraHeaders && m_theoraHeaders < 3) || (m_vorbisHeaders && m_vorbisHeaders < 3)) {
        int got;
        while (m_theoraHeaders && m_theoraHeaders < 3 && (got = ogg_stream_packetout(&m_tstream, &packet)) != 0) {
            if (got < 0 || th_decode_headerin(&m_tinfo, &m_tcomment, &m_setup, &packet) <= 0) {
                qzLogError("Error parsing Theora stream headers; corrupt stream?\n");
                return -1;
            }
            ++m_theoraHeaders;
        }
        while (m_vorbisHeaders && m_vorbisHeaders < 3 && (got = ogg_stream_packetout(&m_vstream, &packet)) != 0) {
            if (got < 0 || vorbis_synthesis_headerin(&m_vinfo, &m_vcomment, &packet) != 0) {
                qzLogError("Error parsing Vorbis stream headers; corrupt stream?\n");
                return -1;
            }
            ++m_vorbisHeaders;
        }
        if (!((m_theoraHeaders && m_theoraHeaders < 3) || (m_vorbisHeaders && m_vorbisHeaders < 3)))
            break;
        if (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            QueuePage();
        } else if (Feed() == 0) {
            qzLogError("End of file while searching for codec headers.\n");
            return -1;
        }
    }
    if (m_theoraHeaders) {
        // The headers may claim frames of up to a million pixels a side; the
        // decoder would reserve planes for them before any frame arrives.
        if (m_tinfo.frame_width > kMaxSide || m_tinfo.frame_height > kMaxSide) {
            qzLogError("Theora frame %ux%u larger than %u pixels a side\n", unsigned(m_tinfo.frame_width),
                       unsigned(m_tinfo.frame_height), kMaxSide);
            return -1;
        }
        m_decoder = th_decode_alloc(&m_tinfo, m_setup);
        if (!m_decoder) {
            qzLogError("Error parsing Theora stream headers; corrupt stream?\n");
            return -1;
        }
        qzLogPrint("Ogg logical stream %lx is Theora %dx%d %.02f fps", static_cast<unsigned long>(m_tstream.serialno),
                   int(m_tinfo.frame_width), int(m_tinfo.frame_height),
                   m_tinfo.fps_denominator ? double(m_tinfo.fps_numerator) / m_tinfo.fps_denominator : 0.0);
        switch (m_tinfo.pixel_fmt) {
        case TH_PF_420: qzLogPrint(" 4:2:0 video\n"); break;
        case TH_PF_422: qzLogPrint(" 4:2:2 video\n"); break;
        case TH_PF_444: qzLogPrint(" 4:4:4 video\n"); break;
        default: qzLogPrint(" video\n  (UNKNOWN Chroma sampling!)\n"); break;
        }
        if (m_tinfo.pic_width != m_tinfo.frame_width || m_tinfo.pic_height != m_tinfo.frame_height)
            qzLogPrint("  Frame content is %dx%d with offset (%d,%d).\n", int(m_tinfo.pic_width),
                       int(m_tinfo.pic_height), int(m_tinfo.pic_x), int(m_tinfo.pic_y));
        switch (m_tinfo.colorspace) {
        case TH_CS_UNSPECIFIED: break;
        case TH_CS_ITU_REC_470M: qzLogPrint("  encoder specified ITU Rec 470M (NTSC) color.\n"); break;
        case TH_CS_ITU_REC_470BG: qzLogPrint("  encoder specified ITU Rec 470BG (PAL) color.\n"); break;
        default: qzLogPrint("warning: encoder specified unknown colorspace (%d).\n", int(m_tinfo.colorspace)); break;
        }
        qzLogPrint("Encoded by %s\n", m_tcomment.vendor ? m_tcomment.vendor : "");
        if (m_tcomment.comments) {
            qzLogPrint("theora comment header:\n");
            for (int i = 0; i < m_tcomment.comments; ++i)
                if (m_tcomment.user_comments[i] && m_tcomment.comment_lengths[i] > 0)
                    qzLogPrint("\t%.*s\n", m_tcomment.comment_lengths[i], m_tcomment.user_comments[i]);
        }
        th_decode_ctl(m_decoder, TH_DECCTL_GET_PPLEVEL_MAX, &m_ppMax, sizeof(m_ppMax));
        m_ppLevel = m_ppMax;
        th_decode_ctl(m_decoder, TH_DECCTL_SET_PPLEVEL, &m_ppLevel, sizeof(m_ppLevel));
        m_ppStep = 0;
    }
    if (m_vorbisHeaders) {
        if (vorbis_synthesis_init(&m_vdsp, &m_vinfo) != 0) {
            qzLogError("Error parsing Vorbis stream headers; corrupt stream?\n");
            return -1;
        }
        vorbis_block_init(&m_vdsp, &m_vblock);
        m_vorbisStarted = true;
        qzLogPrint("Ogg logical stream %lx is Vorbis %d channel %ld Hz audio.\n",
                   static_cast<unsigned long>(m_vstream.serialno), m_vinfo.channels, m_vinfo.rate);
    }
    m_time = 0.0;
    return m_decoder ? 0 : -1;
}

bool qzcVideoCodecTheora::Step(double elapsed)
{
    m_time += elapsed;
    ogg_packet packet;
    while (m_vorbisStarted && !m_soundReady) {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&m_vdsp, &pcm);
        if (available > 0) {
            int n = available;
            const int channels = m_vinfo.channels;
            if (!ring || ringSize <= 0) {
                n = 0;
            } else {
                const int32_t toEnd = ringSize - ringWrite / channels;
                if (n > toEnd)
                    n = toEnd;
                if (n > ringFree)
                    n = ringFree;
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c) {
                        double v = std::floor(double(pcm[c][i]) * 32767.0 + 0.5);
                        v = v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v;
                        ring[ringWrite++] = int16_t(v);
                    }
                if (ringWrite >= ringSize * channels)
                    ringWrite = 0;
                ringFree -= n;
            }
            vorbis_synthesis_read(&m_vdsp, n);
            if (ringFree <= 0 || n == 0)
                m_soundReady = true;
        } else if (ogg_stream_packetout(&m_vstream, &packet) > 0) {
            if (vorbis_synthesis(&m_vblock, &packet) == 0)
                vorbis_synthesis_blockin(&m_vdsp, &m_vblock);
        } else {
            break;
        }
    }
    // A frame made ready earlier (the first one, or one held while time
    // jumped) whose span has passed gives way to the frame of the moment.
    if (m_frameReady && m_frameEnd <= m_time) {
        m_frameReady = false;
        ++m_late;
    }
    while (m_decoder && !m_frameReady && ogg_stream_packetout(&m_tstream, &packet) > 0) {
        if (m_ppStep) {
            m_ppLevel += m_ppStep;
            th_decode_ctl(m_decoder, TH_DECCTL_SET_PPLEVEL, &m_ppLevel, sizeof(m_ppLevel));
            m_ppStep = 0;
        }
        if (packet.granulepos >= 0)
            th_decode_ctl(m_decoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
        ogg_int64_t granule = 0;
        if (th_decode_packetin(m_decoder, &packet, &granule) >= 0) {
            m_granule = granule;
            const ogg_int64_t frame = th_granule_frame(m_decoder, granule);
            if (frame >= 0 && m_tinfo.fps_numerator && m_tinfo.fps_denominator) {
                const double period = double(m_tinfo.fps_denominator) / double(m_tinfo.fps_numerator);
                m_frameTime = double(frame) * period;
                m_frameEnd = double(frame + 1) * period;
            } else {
                m_frameTime = m_frameEnd = -1.0;
            }
            ++m_frames;
            if (m_frameEnd <= m_time) {
                ++m_late;
                if (m_ppLevel > 0)
                    m_ppStep = -1;
            } else {
                m_frameReady = true;
                if (m_ppLevel < m_ppMax) {
                    --m_late;
                    m_ppStep = 1;
                }
            }
        }
    }
    if (!m_frameReady) {
        if (!m_soundReady && m_file->GetPosition() >= m_file->GetSize()) {
            // Pages already read but not yet handed to the streams come
            // first: the file is exhausted only when none is left.
            bool queued = false;
            while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
                QueuePage();
                queued = true;
            }
            if (queued)
                return true;
            if (m_vorbisStarted && ring && ringSize > 0) {
                const int channels = m_vinfo.channels;
                int32_t n = ringSize - ringWrite / channels;
                if (n > ringFree)
                    n = ringFree;
                if (n > 0) {
                    std::memset(ring + ringWrite, 0, size_t(n) * size_t(channels) * sizeof(int16_t));
                    ringWrite += n * channels;
                    ringFree -= n;
                }
                if (ringWrite >= ringSize * channels)
                    ringWrite = 0;
            }
            end = 1;
            return false;
        }
    } else if (m_soundReady || !m_vorbisStarted) {
        return false;
    }
    // Fed until a whole picture packet arrives: a large frame spans several
    // feeds and pages, and a step that brought no packet would let the clock
    // run ahead of the pictures, which would then all be late.
    bool took = false;
    for (;;) {
        const int fed = Feed();
        bool queued = false;
        while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            QueuePage();
            queued = true;
        }
        took |= queued;
        const bool packet = !m_decoder || m_frameReady || ogg_stream_packetpeek(&m_tstream, nullptr) > 0;
        if ((queued && packet) || fed == 0)
            break;
    }
    return took;
}

int32_t qzcVideoCodecTheora::Update(float elapsed, int32_t fill)
{
    if (!fill) {
        // The packets a step reads are decoded by the next step: that one
        // comes at once, with no time passed, not an update later, when the
        // frame of the moment would already look late.
        bool took = Step(elapsed);
        while (took && m_decoder && !m_frameReady && !end)
            took = Step(0.0);
        m_soundReady = false;
        if (m_frameReady && m_frameTime <= m_time) {
            m_frameReady = false;
            return 1;
        }
        return 0;
    }
    // Steps until a frame and the sound are ready, or the file ends. A file
    // that ends before a frame (or its sound) comes would be stepped for
    // ever: once at the end, a step that readies nothing is the last.
    while ((m_decoder && !m_frameReady) || (m_vorbisStarted && !m_soundReady)) {
        const bool atEnd = m_file->GetPosition() >= m_file->GetSize();
        const bool frame = m_frameReady, sound = m_soundReady;
        Step(0.0);
        if (end || (atEnd && frame == m_frameReady && sound == m_soundReady))
            break;
    }
    return 0;
}

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel from its samples.
inline void ConvertPixel(int luma, int u, int v, uint8_t* out)
{
    const int yy = 298 * (luma - 16);
    out[0] = Clamp((yy + 516 * u + 128) >> 8);
    out[1] = Clamp((yy - 100 * u - 208 * v + 128) >> 8);
    out[2] = Clamp((yy + 409 * v + 128) >> 8);
}

// One picture row of width pixels from luma sample x0 on, when one chroma
// sample serves two luma samples across (4:2:0, 4:2:2). The pairs that share
// a chroma sample are converted in a loop of their own, which compiles to
// vector code; an odd picture offset leaves a single pixel before them.
void ConvertRowHalf(const uint8_t* __restrict luma, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                    int x0, int width, uint8_t* __restrict out)
{
    if (width <= 0)
        return;
    if (x0 & 1) {
        ConvertPixel(luma[x0], int(cb[x0 >> 1]) - 128, int(cr[x0 >> 1]) - 128, out);
        ++x0;
        --width;
        out += 4;
    }
    const int pairs = width >> 1;
    const uint8_t* __restrict y = luma + x0;
    const uint8_t* __restrict u = cb + (x0 >> 1);
    const uint8_t* __restrict v = cr + (x0 >> 1);
    for (int k = 0; k < pairs; ++k) {
        const int cu = int(u[k]) - 128, cv = int(v[k]) - 128;
        ConvertPixel(y[2 * k], cu, cv, out + 8 * k);
        ConvertPixel(y[2 * k + 1], cu, cv, out + 8 * k + 4);
    }
    if (width & 1)
        ConvertPixel(y[2 * pairs], int(u[pairs]) - 128, int(v[pairs]) - 128, out + 8 * pairs);
}

// One picture row with a chroma sample for every luma sample (4:4:4).
void ConvertRowFull(const uint8_t* __restrict luma, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
                    int x0, int width, uint8_t* __restrict out)
{
    for (int c = 0; c < width; ++c)
        ConvertPixel(luma[x0 + c], int(cb[x0 + c]) - 128, int(cr[x0 + c]) - 128, out + 4 * c);
}

void qzcVideoCodecTheora::WriteFrame(uint8_t* pixels, int32_t pitch)
{
    th_ycbcr_buffer planes;
    if (!m_decoder || !pixels || th_decode_ycbcr_out(m_decoder, planes) != 0)
        return;
    // Chroma is shifted by the sampling: 4:2:0 halves both axes, 4:2:2 the
    // horizontal one, 4:4:4 neither.
    const bool halfX = m_tinfo.pixel_fmt != TH_PF_444;
    const int yShift = m_tinfo.pixel_fmt == TH_PF_420 ? 1 : 0;
    const int x0 = int(m_tinfo.pic_x), y0 = int(m_tinfo.pic_y);
    const int width = int(m_tinfo.pic_width), height = int(m_tinfo.pic_height);
    if (x0 + width > planes[0].width || y0 + height > planes[0].height)
        return;
    for (int r = 0; r < height; ++r) {
        const int y = y0 + r;
        const uint8_t* luma = planes[0].data + ptrdiff_t(y) * planes[0].stride;
        const uint8_t* cb = planes[1].data + ptrdiff_t(y >> yShift) * planes[1].stride;
        const uint8_t* cr = planes[2].data + ptrdiff_t(y >> yShift) * planes[2].stride;
        uint8_t* out = pixels + ptrdiff_t(r) * pitch;
        if (halfX)
            ConvertRowHalf(luma, cb, cr, x0, width, out);
        else
            ConvertRowFull(luma, cb, cr, x0, width, out);
    }
}

}  // namespace

qzcVideoCodec* qzNewVideoCodecTheora(qzcBaseFile* file)
{
    return new (std::nothrow) qzcVideoCodecTheora(file);
}
