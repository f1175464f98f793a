// The movie player on FFmpeg, with its sound queued to an SDL2 audio device.
// FFmpeg is called through the table of ffmpeg_calls.h, loaded by the first
// Open.
//
// The streaming thread reads packets in file order: sound is decoded,
// resampled to interleaved 16-bit samples and queued to the device at once;
// each picture is converted to RGB565 and handed to the renderer when the
// clock (started at Run, less the position) reaches its time. After the
// end of the file the decoders are drained; the movie completes once the
// last picture is shown and the queued sound has played.
//
// What always holds: FFmpeg's contexts are touched by the streaming thread
// while it runs and by the owner's thread only while it does not (every
// owner call that touches them stops and joins it first); the state and
// the quit flag are atomics; the thread waits on a condition variable so a
// stop wakes it at once.
#include "platform/gfx/movie.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/thread.h"
#include "platform/gfx/ffmpeg_calls.h"
#include "platform/gfx/report.h"

namespace gfx {
namespace {

constexpr int kMaxSide = 8192;      // largest picture side accepted
constexpr int kMaxChannels = 2;     // the sound is played in mono or stereo
using Clock = std::chrono::steady_clock;

} // namespace

bool LooksLikeUrl(const char* name)
{
    int letters = 0;
    for (const char* c = name; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == ':')
            return letters >= 2;
        if (!(std::isalnum(ch) || ch == '+' || ch == '-' || ch == '.') || (letters == 0 && !std::isalpha(ch)))
            return false;
        ++letters;
    }
    return false;
}

struct Movie::Impl {
    ~Impl()
    {
        StopThread();
        if (audioDevice)
            SDL_CloseAudioDevice(audioDevice);
        if (audioStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Ffmpeg().sws_freeContext(scaler);
        Ffmpeg().swr_free(&resampler);
        Ffmpeg().av_frame_free(&frame);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().avcodec_free_context(&video);
        Ffmpeg().avcodec_free_context(&audio);
        Ffmpeg().avformat_close_input(&format);
    }

    // The streaming thread.
    void Play();
    void StopThread()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
        if (audioDevice) {
            SDL_PauseAudioDevice(audioDevice, 1);
            SDL_ClearQueuedAudio(audioDevice);
        }
        if (state.load() == State::Running)
            state.store(State::Stopped);
    }
    // Waits until the clock reaches the time (seconds from the start of the
    // movie): false when told to quit first.
    bool WaitUntil(double seconds)
    {
        const Clock::time_point due =
            clockStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        std::unique_lock<std::mutex> hold(mutex);
        return !wake.wait_until(hold, due, [this] { return quit; });
    }
    bool Quitting()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return quit;
    }
    // Reads the next packet and decodes it: 1 when a picture is in `frame`
    // (its time in `frameTime`), 0 when the packet gave none, -1 at the end
    // of the movie, -2 on damage.
    int Next(bool withSound);
    int ReceivePicture();
    void QueueSound();
    bool ConvertPicture();

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    MovieRenderer* renderer = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> picture;
    std::vector<uint8_t> sound;
    SDL_AudioDeviceID audioDevice = 0;
    bool audioStarted = false;
    int audioChannels = 0;
    bool fileEnded = false;   // every packet read, decoders drained of input
    bool videoDrained = false;
    double frameTime = 0.0;
    double position = 0.0;    // seconds: where Run starts the clock
    std::atomic<State> state{State::Stopped};
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;        // under mutex
    Clock::time_point clockStart;
};

Movie::Movie(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Movie::~Movie() = default;

Movie::OpenResult Movie::Open(const char* name, std::unique_ptr<Movie>& movie)
{
    movie.reset();
    if (!name || !*name)
        return OpenResult::NotFound;
    if (LooksLikeUrl(name))
        return OpenResult::Refused;
    const std::string path = platform::ResolvePath(name);
    if (!platform::FileExists(name))
        return OpenResult::NotFound;
    const FfmpegCalls& ffmpeg = Ffmpeg();
    if (!ffmpeg.loaded) {
        Report(ReportLevel::Error, "Movie::Open -> %s", ffmpeg.failure.c_str());
        return OpenResult::Failed;
    }
    auto impl = std::make_unique<Impl>();
    AVDictionary* options = nullptr;
    Ffmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a name with a colon from naming a protocol.
    const std::string url = "file:" + path;
    const int opened = Ffmpeg().avformat_open_input(&impl->format, url.c_str(), nullptr, &options);
    Ffmpeg().av_dict_free(&options);
    if (opened < 0)
        return OpenResult::Failed;
    if (Ffmpeg().avformat_find_stream_info(impl->format, nullptr) < 0)
        return OpenResult::Failed;
    impl->videoIndex = Ffmpeg().av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    impl->audioIndex = Ffmpeg().av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, impl->videoIndex, nullptr, 0);
    impl->packet = Ffmpeg().av_packet_alloc();
    impl->frame = Ffmpeg().av_frame_alloc();
    if (!impl->packet || !impl->frame)
        return OpenResult::Failed;
    movie.reset(new Movie(std::move(impl)));
    return OpenResult::Opened;
}

namespace {

// A decoder for the stream, single-threaded: null when none opens.
AVCodecContext* OpenDecoder(AVStream* stream)
{
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = Ffmpeg().avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->thread_count = 1;
    if (Ffmpeg().avcodec_parameters_to_context(context, stream->codecpar) < 0 || Ffmpeg().avcodec_open2(context, codec, nullptr) < 0)
        Ffmpeg().avcodec_free_context(&context);
    return context;
}

} // namespace

bool Movie::ConnectRenderer(MovieRenderer* renderer)
{
    Impl& m = *m_impl;
    if (!renderer || m.renderer || m.videoIndex < 0)
        return false;
    AVStream* stream = m.format->streams[m.videoIndex];
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    MovieFormat offered;
    offered.subtype = MovieFormat::RGB565;
    offered.width = width;
    offered.height = -height;
    if (!renderer->CheckFormat(offered))
        return false;
    m.video = OpenDecoder(stream);
    if (!m.video)
        return false;
    m.width = width;
    m.height = height;
    m.picture.assign(size_t(width) * 2 * size_t(height), 0);
    m.renderer = renderer;
    renderer->SetFormat(offered);
    return true;
}

bool Movie::ConnectSound()
{
    Impl& m = *m_impl;
    if (m.audio || m.audioIndex < 0)
        return false;
    m.audio = OpenDecoder(m.format->streams[m.audioIndex]);
    if (!m.audio || m.audio->sample_rate <= 0 || m.audio->ch_layout.nb_channels <= 0) {
        Ffmpeg().avcodec_free_context(&m.audio);
        return false;
    }
    m.audioChannels = std::min(m.audio->ch_layout.nb_channels, kMaxChannels);
    AVChannelLayout out{};
    Ffmpeg().av_channel_layout_default(&out, m.audioChannels);
    if (Ffmpeg().swr_alloc_set_opts2(&m.resampler, &out, AV_SAMPLE_FMT_S16, m.audio->sample_rate, &m.audio->ch_layout,
                            m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) < 0 ||
        Ffmpeg().swr_init(m.resampler) < 0) {
        Ffmpeg().swr_free(&m.resampler);
        Ffmpeg().avcodec_free_context(&m.audio);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m.audioStarted = true;
        SDL_AudioSpec wanted{};
        wanted.freq = m.audio->sample_rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = uint8_t(m.audioChannels);
        wanted.samples = 1024;
        m.audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (m.audioDevice == 0) {
        Ffmpeg().swr_free(&m.resampler);
        Ffmpeg().avcodec_free_context(&m.audio);
        return false;
    }
    return true;
}

int Movie::Impl::ReceivePicture()
{
    const int received = Ffmpeg().avcodec_receive_frame(video, frame);
    if (received == AVERROR(EAGAIN))
        return 0;
    if (received == AVERROR_EOF) {
        videoDrained = true;
        return 0;
    }
    if (received < 0)
        return -2;
    const AVStream* stream = format->streams[videoIndex];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t stamp = frame->best_effort_timestamp;
    frameTime = stamp != AV_NOPTS_VALUE ? double(stamp - start) * av_q2d(stream->time_base) : frameTime;
    return ConvertPicture() ? 1 : -2;
}

bool Movie::Impl::ConvertPicture()
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide)
        return false;
    // A picture of another size than the stream's is scaled to it.
    scaler = Ffmpeg().sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                  AV_PIX_FMT_RGB565LE, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    uint8_t* planes[4] = {picture.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {width * 2, 0, 0, 0};
    Ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
    Ffmpeg().av_frame_unref(frame);
    return true;
}

void Movie::Impl::QueueSound()
{
    while (Ffmpeg().avcodec_receive_frame(audio, frame) == 0) {
        const int most = Ffmpeg().swr_get_out_samples(resampler, frame->nb_samples);
        if (most > 0) {
            sound.resize(size_t(most) * size_t(audioChannels) * 2);
            uint8_t* out = sound.data();
            const auto** in = const_cast<const uint8_t**>(frame->extended_data);
            const int made = Ffmpeg().swr_convert(resampler, &out, most, in, frame->nb_samples);
            if (made > 0 && audioDevice)
                SDL_QueueAudio(audioDevice, sound.data(), uint32_t(made) * uint32_t(audioChannels) * 2);
        }
        Ffmpeg().av_frame_unref(frame);
    }
}

int Movie::Impl::Next(bool withSound)
{
    if (!video)
        return -1;
    const int picture = ReceivePicture();
    if (picture != 0)
        return picture;
    if (videoDrained)
        return -1;
    if (fileEnded)
        return 0;  // draining
    const int read = Ffmpeg().av_read_frame(format, packet);
    if (read == AVERROR_EOF) {
        fileEnded = true;
        Ffmpeg().avcodec_send_packet(video, nullptr);
        if (withSound && audio) {
            Ffmpeg().avcodec_send_packet(audio, nullptr);
            QueueSound();
        }
        return 0;
    }
    if (read < 0)
        return -2;
    int result = 0;
    if (packet->flags & AV_PKT_FLAG_CORRUPT) {
        result = -2;
    } else if (packet->stream_index == videoIndex) {
        if (Ffmpeg().avcodec_send_packet(video, packet) < 0)
            result = -2;
    } else if (withSound && audio && packet->stream_index == audioIndex) {
        // A damaged sound packet is left out; the picture goes on.
        if (Ffmpeg().avcodec_send_packet(audio, packet) == 0)
            QueueSound();
    }
    Ffmpeg().av_packet_unref(packet);
    return result;
}

void Movie::Impl::Play()
{
    for (;;) {
        if (Quitting())
            return;
        const int next = Next(true);
        if (next == -2) {
            state.store(State::Failed);
            return;
        }
        if (next == -1)
            break;
        if (next == 1) {
            if (!WaitUntil(frameTime))
                return;
            position = frameTime;
            renderer->RenderFrame(picture.data(), picture.size());
        }
    }
    // The sound queued last plays out before the movie completes.
    while (audioDevice && SDL_GetQueuedAudioSize(audioDevice) > 0) {
        std::unique_lock<std::mutex> hold(mutex);
        if (wake.wait_for(hold, std::chrono::milliseconds(10), [this] { return quit; }))
            return;
    }
    state.store(State::Completed);
}

void Movie::Run()
{
    Impl& m = *m_impl;
    if (!m.renderer || m.state.load() == State::Running)
        return;
    m.StopThread();  // a thread that completed or failed
    m.quit = false;
    const std::chrono::duration<double> played(m.position);
    m.clockStart = Clock::now() - std::chrono::duration_cast<Clock::duration>(played);
    m.state.store(State::Running);
    if (m.audioDevice)
        SDL_PauseAudioDevice(m.audioDevice, 0);
    m.thread = std::thread([&m] {
        try {
            m.Play();
        } catch (const std::bad_alloc&) {
            platform::ReportThreadFailure("a movie's thread ran out of memory: the movie stops\n");
            m.state.store(State::Failed);
        }
    });
}

void Movie::Stop() { m_impl->StopThread(); }

void Movie::SetPosition(double seconds)
{
    Impl& m = *m_impl;
    const bool running = m.thread.joinable() && m.state.load() == State::Running;
    m.StopThread();
    const int64_t start = m.format->start_time != AV_NOPTS_VALUE ? m.format->start_time : 0;
    const int64_t target = int64_t(seconds * AV_TIME_BASE) + start;
    Ffmpeg().avformat_seek_file(m.format, -1, INT64_MIN, target, target, 0);
    if (m.video)
        Ffmpeg().avcodec_flush_buffers(m.video);
    if (m.audio)
        Ffmpeg().avcodec_flush_buffers(m.audio);
    if (m.resampler)
        Ffmpeg().swr_init(m.resampler);
    m.fileEnded = false;
    m.videoDrained = false;
    m.position = seconds;
    m.frameTime = seconds;
    m.state.store(State::Stopped);
    if (running)
        Run();
}

Movie::State Movie::GetState() const { return m_impl->state.load(); }

int Movie::DecodeFrames(int count)
{
    Impl& m = *m_impl;
    if (m.thread.joinable() || !m.renderer)
        return 0;
    int shown = 0;
    while (shown < count) {
        const int next = m.Next(false);
        if (next == -2) {
            m.state.store(State::Failed);
            break;
        }
        if (next == -1) {
            m.state.store(State::Completed);
            break;
        }
        if (next == 1) {
            m.position = m.frameTime;
            m.renderer->RenderFrame(m.picture.data(), m.picture.size());
            ++shown;
        }
    }
    return shown;
}

} // namespace gfx
