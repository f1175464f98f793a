#include "runtime/sound/pff/pff_codec.h"

#include <chrono>
#include <new>

#include "platform/thread.h"
#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/sound/output/sound_output.h"

PFF_CODEC::PFF_CODEC() = default;

PFF_CODEC::~PFF_CODEC() { Stop(); }

bool PFF_CODEC::Open(const char* name, bool write)
{
    Stop();
    m_name = name ? name : "";
    m_writeFailure.clear();
    // A file written goes to a temporary that Encode puts in its place once
    // whole: an earlier file of the name survives a failed encode.
    std::unique_ptr<IO_FILE> file = write ? IO_FILE::CreateReplacing(m_name.c_str(), 0, nullptr)
                                          : std::make_unique<IO_FILE>(m_name.c_str(), false);
    if (file->IsOpen())
        m_file = std::move(file);
    else if (write)
        m_writeFailure = file->GetFailureReason();
    return m_file != nullptr;
}

uint32_t PFF_CODEC::GetState() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

void PFF_CODEC::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (paused)
        m_state |= kPaused;
    else
        m_state &= ~kPaused;
}

double PFF_CODEC::GetClock()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_clock;
}

uint32_t PFF_CODEC::GetQueuedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_writeCount;
}

uint32_t PFF_CODEC::GetPresentedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_readCount;
}

template <class READY>
bool PFF_CODEC::WaitForDecoder(std::unique_lock<std::mutex>& hold, READY ready)
{
    const auto patience = std::chrono::duration<double>(m_patience);
    for (;;) {
        const uint32_t queued = m_writeCount;
        const bool header = (m_state & kHeaderRead) != 0;
        if (m_changed.wait_for(hold, patience, ready))
            return true;
        if (m_writeCount == queued && ((m_state & kHeaderRead) != 0) == header)
            return false;
    }
}

void ReportVideo(const std::string& name, const char* what, const std::string& why)
{
    DebugPrint(("Warning : video " + name + " " + what + ": " + why + "\n").c_str());
}

void PFF_CODEC::Report(const char* what, const std::string& why)
{
    m_end = why;
    ReportVideo(m_name, what, why);
}

bool PFF_CODEC::Play()
{
    if (!m_file && !Open(m_name.c_str(), false))
        return false;
    if (m_file->IsWriting())
        return false;
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_state & (kRunning | kPlaying))
        return false;
    m_state = (m_state & ~kPaused) | kRunning | kPlaying;
    m_clock = 0.0;
    m_readCount = m_writeCount = 0;
    m_lastQueued = -1.0;
    m_end.clear();
    m_source = std::make_unique<PFF_FILE_SOURCE>(*m_file);
    m_reader = std::make_unique<PFF_READER>(*m_source, m_name.c_str());
    m_thread = std::thread(&PFF_CODEC::ReadLoop, this);
    // The header, then a full queue or the thread's end (a short file).
    const bool answered =
        WaitForDecoder(hold, [this] { return (m_state & (kHeaderRead | kNotPff)) || !(m_state & kRunning); }) &&
        (!(m_state & kHeaderRead) ||
         WaitForDecoder(hold, [this] { return (m_state & kQueueFull) || !(m_state & kRunning); }));
    if (!answered) {
        hold.unlock();
        Report("ends", "the decoder does not answer");
        Stop();
        return false;
    }
    if (!(m_state & kHeaderRead)) {
        hold.unlock();
        Report("refused", "not a PFF file");
        return false;
    }
    // A file whose first frame cannot be read never plays.
    if (m_writeCount == 0 && !(m_state & kRunning) && !m_reader->GetEnd().empty()) {
        hold.unlock();
        Report("refused", m_reader->GetEnd());
        Stop();
        return false;
    }
    hold.unlock();
    // The picture's texture exists, named after the file, once Play
    // returns: a script may show it at once.
    if (PFF_VIDEO* video = GetVideo())
        video->PrepareTexture();
    m_stopwatch.Reset();
    m_stopwatch.Start();
    return true;
}

void PFF_CODEC::ReadLoop()
{
    bool header = false;
    try {
        header = m_reader->ReadHeader(GetLanguage());
    } catch (const std::bad_alloc&) {
        platform::ReportThreadFailure(("the decoder of the video " + m_name + " ran out of memory\n").c_str());
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_state |= header ? kHeaderRead : kNotPff;
        if (!header)
            m_state &= ~kRunning;
    }
    m_changed.notify_all();
    if (!header)
        return;
    try {
        m_reader->ReadFrames(*this);
    } catch (const std::bad_alloc&) {
        // The frames read so far play; the video then ends.
        platform::ReportThreadFailure(("the decoder of the video " + m_name + " ran out of memory: it ends there\n").c_str());
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_state &= ~(kRunning | kQueueFull);
    }
    m_changed.notify_all();
}

bool PFF_CODEC::WaitForRoom()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_writeCount - m_readCount >= pff::kQueueLength && (m_state & kPlaying)) {
        m_state |= kQueueFull;
        m_changed.notify_all();
        m_changed.wait(hold, [this] {
            return m_writeCount - m_readCount < pff::kQueueLength || !(m_state & kPlaying);
        });
    }
    m_state &= ~kQueueFull;
    return (m_state & kPlaying) != 0;
}

void PFF_CODEC::Queue(double time)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lastQueued = time;
        m_times[m_writeCount % pff::kQueueLength] = time;
        ++m_writeCount;
    }
    m_changed.notify_all();
}

bool PFF_CODEC::Update(float frameTime)
{
    const uint32_t state = GetState();
    PFF_SOUND* sound = GetSound();
    PFF_VIDEO* video = GetVideo();
    if (state & kPaused) {
        if (sound)
            sound->Pause();
        m_soundPaused = sound != nullptr;
        return true;
    }
    // The video runs again: so does its track.
    if (m_soundPaused && sound)
        sound->Resume();
    m_soundPaused = false;
    if (!(state & kPlaying)) {
        Stop();
        return false;
    }
    {
        // Waits while the decoder is behind the clock; not for a thread
        // that has ended, nor on a full queue (times that do not rise past
        // the clock), which only presenting can empty.
        std::unique_lock<std::mutex> hold(m_lock);
        bool ended = false;
        const bool answered = WaitForDecoder(hold, [&] {
            ended = !(m_state & kRunning) && !(m_clock < m_lastQueued);
            return m_clock < m_lastQueued || ended || m_writeCount - m_readCount >= pff::kQueueLength;
        });
        if (!answered || ended) {
            hold.unlock();
            if (!answered)
                Report("ends", "the decoder does not answer");
            else if (m_reader && !m_reader->GetEnd().empty())
                Report("ends", m_reader->GetEnd());
            Stop();
            return false;
        }
    }
    m_stopwatch.Stop();
    const auto elapsed = float(m_stopwatch.GetTotalSeconds() * double(GetDebugTimeScale()));
    const float delta = elapsed < frameTime ? elapsed : frameTime;
    m_stopwatch.Reset();
    m_stopwatch.Start();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_clock += delta;
    }
    // Presents the due frames. A slot past the last queued frame holds an
    // older time: an empty queue is looked at first. The queue ran dry when
    // it emptied before any frame of this update was presented; a frame
    // presented before it emptied is shown (the next update waits for the
    // decoder).
    bool presented = false;
    for (;;) {
        double time;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_readCount == m_writeCount) {
                if (!presented)
                    return false;
                break;
            }
            if (m_clock < m_times[m_readCount % pff::kQueueLength])
                break;
            time = m_times[m_readCount % pff::kQueueLength];
        }
        presented = true;
        if (video)
            video->NextFrame(time);
        if (sound)
            sound->Start(time);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_readCount;
        }
        m_changed.notify_all();
    }
    if (video)
        video->ShowFrame();
    return true;
}

void PFF_CODEC::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lastQueued = -1.0;
        m_readCount = m_writeCount = 0;
        m_state &= ~(kPlaying | kHeaderRead | kNotPff);
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_reader.reset();
    m_source.reset();
    m_file.reset();
}
