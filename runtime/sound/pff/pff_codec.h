// PFF_CODEC: plays a PFF file for a scene, and writes PFF files for the
// "_PFFEncode" native.
//
// Playing: a decode thread reads the file (PFF_READER) up to 29 frames
// ahead into a queue of frame times; the scene calls Update once a frame
// on the main thread, which advances the video clock by the frame time
// (or the stopwatch's reading, when smaller), presents the frames that are
// due (the video codec's next ring entry, the sound track re-positioned)
// and shows the newest. The picture reaches the screen through the engine
// dynamic texture named after the file.
//
// State word: 0x01 the decode thread runs, 0x02 playing, 0x04 paused (set
// and cleared by the scene's natives), 0x08 header read, 0x10 not a PFF
// file, 0x20 the thread waits on a full queue.
//
// What always holds:
// - one lock guards the queue, the clock and the state word; waits are
//   condition-variable waits on it (never a held lock while decoding or
//   while a codec is called); the thread is joined by Stop;
// - the thread waits while 29 frames are queued and not yet presented, so
//   the codecs' rings of 30 never overwrite the presented entry;
// - Update never waits on a decoder that waits itself (a full queue whose
//   times do not rise past the clock is presented instead) or on a thread
//   that has ended; Play and Update wait on a decoder that queues nothing
//   for at most the patience (kDecoderPatience unless set), then the video
//   ends with a message
//   naming the file (every step of the decoder is bounded: sizes are
//   checked before they are used, so Stop's join ends);
// - a video that ends on a failure, or never plays a frame, says why in
//   one message naming the file;
// - Stop from any state ends the thread, frees the file, ring and codecs
//   and keeps the name, so Play can start again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/media/video/pff_format.h"
#include "runtime/script/vm/profiler.h"
#include "runtime/sound/pff/pff_reader.h"
#include "runtime/sound/pff/scene_video.h"

class IO_FILE;

// "Warning : video NAME WHAT: WHY", the one form in which a video, a PFF
// player or an engine video texture, is said to be refused or to end.
void ReportVideo(const std::string& name, const char* what, const std::string& why);

class PFF_CODEC final : public SCENE_VIDEO, private PFF_READER::PACER {
public:
    static constexpr uint32_t kRunning = 0x01;
    static constexpr uint32_t kPlaying = 0x02;
    static constexpr uint32_t kPaused = 0x04;
    static constexpr uint32_t kHeaderRead = 0x08;
    static constexpr uint32_t kNotPff = 0x10;
    static constexpr uint32_t kQueueFull = 0x20;
    // The encoder stops at frames later than this (seconds).
    static constexpr double kLastEncodedTime = 100000.0;
    // Seconds the main thread waits on a decoder that neither reads the
    // header nor queues a frame before the video ends: far above what one
    // frame of the largest pictures takes to decode.
    static constexpr double kDecoderPatience = 5.0;

    PFF_CODEC();
    ~PFF_CODEC() override;
    PFF_CODEC(const PFF_CODEC&) = delete;
    PFF_CODEC& operator=(const PFF_CODEC&) = delete;

    // Stops, opens the file for reading (mounted archives, then the disk)
    // or writing, keeps the name (also on failure); true when it opened.
    bool Open(const char* name, bool write);
    // Starts playing; false with no file, when running or playing already,
    // when the file is not a PFF file, when the decoder ends before it
    // queues a frame or stops answering (these last three with a message
    // naming the file).
    bool Play();
    // Main thread, once a frame; false when playing has ended or the queue
    // ran dry.
    bool Update(float frameTime) override;
    void Stop();
    // Writes a whole file into the stream opened for writing: the video
    // from the pictures of a folder (in name order), each sound track from
    // a WAV file; the file takes its name's place only once whole. False
    // for a frame step that is not above 0, no open stream, or a file that
    // could not be written (GetWriteFailure says why); otherwise true
    // (refused pictures and tracks are left out with messages).
    bool Encode(const char* videoCodec, const char* framesFolder, uint32_t soundCount,
                const char* const soundCodecs[], const char* const languages[], const char* const soundFiles[],
                uint32_t subtitleCount, const char* const subtitleLanguages[], const char* const subtitleFiles[],
                float frameStep);

    // The system's reason why the file opened for writing could not be
    // opened or written ("No space left on device"), or "".
    const std::string& GetWriteFailure() const { return m_writeFailure; }

    // The seconds Play and Update wait on a decoder that makes no progress.
    void SetDecoderPatience(double seconds) { m_patience = seconds; }

    uint32_t GetState() const;
    void SetPaused(bool paused);
    const std::string& GetName() const { return m_name; }
    // Main thread, while playing.
    PFF_VIDEO* GetVideo() const { return m_reader ? m_reader->GetVideo() : nullptr; }
    PFF_SOUND* GetSound() const { return m_reader ? m_reader->GetSound() : nullptr; }
    double GetClock() override;
    // Frames queued and presented since Play.
    uint32_t GetQueuedCount() const;
    uint32_t GetPresentedCount() const;
    // Why the video was refused or ended early ("" when it was not).
    const std::string& GetEnd() const { return m_end; }
    // The video is refused or ends ("refused", "ends") for this reason:
    // one message naming the file (ReportVideo). Main thread.
    void Report(const char* what, const std::string& why);

private:
    bool WaitForRoom() override;
    void Queue(double time) override;
    void ReadLoop();
    // Waits (the lock held by `hold`) until `ready` holds; false when the
    // decoder queued nothing for the patience meanwhile.
    template <class READY>
    bool WaitForDecoder(std::unique_lock<std::mutex>& hold, READY ready);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    double m_times[pff::kQueueLength] = {};
    uint32_t m_readCount = 0;
    uint32_t m_writeCount = 0;
    double m_lastQueued = -1.0;
    double m_clock = 0.0;
    uint32_t m_state = 0;
    PROFILER m_stopwatch;
    bool m_soundPaused = false;  // main thread: the last update paused the track

    std::unique_ptr<IO_FILE> m_file;
    std::unique_ptr<PFF_FILE_SOURCE> m_source;
    std::unique_ptr<PFF_READER> m_reader;
    std::thread m_thread;
    std::string m_name;
    std::string m_end;  // main thread
    std::string m_writeFailure;
    double m_patience = kDecoderPatience;
};
