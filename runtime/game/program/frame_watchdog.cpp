// The main loop's watchdog.
#include "runtime/game/program/frame_watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/box_process.h"
#include "platform/interrupt.h"
#include "platform/thread.h"
#include "runtime/services/debug/debug_output.h"

namespace {

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", seconds);
    return text;
}

const char kNotComingBack[] = ": the drawing thread or a native call does not come back";
// How long a stall line handed to the loop's thread may wait to be taken:
// a script that runs on takes it at its next slice, within microseconds.
constexpr double kScriptStallTakenSeconds = 1.0;

const char kEndedInterrupted[] =
    "interrupted while the main loop is stalled: the program ends without its end functions";
const char kEndedLeaving[] =
    "the program's end waits for a drawing thread that does not come back: it ends without waiting any longer";

} // namespace

FRAME_WATCHDOG::FRAME_WATCHDOG(const SETTINGS& settings, ACTIONS actions)
    : m_settings(settings), m_actions(std::move(actions))
{
}

FRAME_WATCHDOG::~FRAME_WATCHDOG() { Stop(); }

void FRAME_WATCHDOG::Check()
{
    const double now = m_actions.now();
    const uint64_t beats = m_beats.load(std::memory_order_relaxed);
    // Waiting now: said since the previous look.
    const uint64_t waits = m_waits.load(std::memory_order_relaxed);
    const bool waiting = waits != m_seenWaits;
    m_seenWaits = waits;
    // Running a script since the previous look.
    const uint64_t busy = m_busy.load(std::memory_order_relaxed);
    const bool scripting = busy != m_seenBusy;
    m_seenBusy = busy;
    if (m_lastBeatTime < 0.0 || beats != m_seenBeats) {
        if (m_stallReported)
            m_actions.log("the main loop finishes frames again");
        m_seenBeats = beats;
        m_lastBeatTime = now;
        m_stallReported = false;
        m_interruptSeen = -1.0;
        // A pass finished after the interrupt: the loop took it.
        m_interruptTaken = m_actions.interrupted();
        std::lock_guard<std::mutex> lock(m_scriptStallLock);
        m_scriptStall.clear();
        return;
    }
    const double stalled = now - m_lastBeatTime;
    if (stalled >= m_settings.stallSeconds && !m_stallReported) {
        ReportStall(stalled, m_lastWord.load(std::memory_order_relaxed) == WORD::kScript);
        m_scriptStallSince = now;
    } else if (m_stallReported && now - m_scriptStallSince >= kScriptStallTakenSeconds) {
        // Handed to a thread that said Busy last but runs no script slice
        // any more (a native or a drawing call after the script): the
        // watchdog writes the line itself.
        std::string stall;
        {
            std::lock_guard<std::mutex> lock(m_scriptStallLock);
            stall.swap(m_scriptStall);
        }
        if (!stall.empty())
            m_actions.log(stall + kNotComingBack);
    }
    if (scripting) {
        // The script takes an interrupt between its slices itself.
        m_interruptSeen = -1.0;
        return;
    }
    // Which stalls are ended after the grace: a loop that has not come back
    // since an interrupt (the interrupt's own promise: the end once the
    // frame comes back, or within the grace); once the loop took the
    // interrupt or the program leaves, only a reported stall that is
    // interrupted or waits for the drawing thread while leaving (an end
    // that saves for long is not cut short).
    const bool interrupted = m_actions.interrupted();
    const bool leaving = m_leaving.load(std::memory_order_relaxed);
    const bool endable = interrupted && !m_interruptTaken && !leaving
                             ? true
                             : m_stallReported && (interrupted || (waiting && leaving));
    if (!endable) {
        m_interruptSeen = -1.0;
        return;
    }
    if (m_interruptSeen < 0.0) {
        m_interruptSeen = now;
        return;
    }
    if (now - m_interruptSeen >= m_settings.interruptGraceSeconds) {
        if (!m_stallReported)
            ReportStall(stalled, false);
        m_actions.log(interrupted ? kEndedInterrupted : kEndedLeaving);
        m_actions.end(kEndStatus);
    }
}

void FRAME_WATCHDOG::ReportStall(double stalled, bool scripting)
{
    m_stallReported = true;
    const std::string stall = "the main loop has not finished a frame for " + Seconds(stalled) + " s";
    if (scripting) {
        // Only the loop's own thread knows which script runs on: it ends the line.
        std::lock_guard<std::mutex> lock(m_scriptStallLock);
        m_scriptStall = stall;
    } else {
        m_actions.log(stall + kNotComingBack);
    }
}

std::string FRAME_WATCHDOG::TakeScriptStall()
{
    std::lock_guard<std::mutex> lock(m_scriptStallLock);
    std::string taken;
    taken.swap(m_scriptStall);
    return taken;
}

void FRAME_WATCHDOG::Start()
{
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto period = std::chrono::duration<double>(m_settings.periodSeconds);
        try {
            while (!m_wake.wait_for(lock, period, [this] { return m_stop; }))
                Check();
        } catch (const std::bad_alloc&) {
            platform::ReportThreadFailure("the main loop's watchdog ran out of memory: it stops watching\n");
        }
    });
}

void FRAME_WATCHDOG::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

FRAME_WATCHDOG::ACTIONS ProgramWatchdogActions()
{
    FRAME_WATCHDOG::ACTIONS actions;
    actions.log = [](const std::string& text) { DebugPrint(text.c_str()); };
    actions.end = [](int status) {
        // A box that holds the loop goes with the process.
        platform::EndBoxProcess();
        std::fflush(nullptr);
        std::_Exit(status);
    };
    actions.interrupted = [] { return platform::InterruptArrived(); };
    actions.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return actions;
}
