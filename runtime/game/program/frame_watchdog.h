// The main loop's watchdog: a thread of its own that notices when the loop
// has not finished a pass for several seconds (a drawing call that does not
// come back, a native that blocks, a script that does not return), says so
// once in the log, and ends the process when an interrupt arrived and the
// stalled loop cannot act on it.
//
// What always holds: Beat and Busy are the loop's only duties (one atomic
// store each); the stall line is written once per stall (at the latest just
// before the process is ended; by the loop's own thread when what it said
// last was a script slice, which alone can name the script, or by the
// watchdog when it takes no slice within a second), and a pass
// finished after it writes "... frames again"; the process is ended only
// while the loop runs no script and has not finished a pass for the grace
// time since an interrupt arrived and before it took it, or for the grace
// time after a reported stall that is interrupted (or, while the program
// is leaving, whose main thread waits for the drawing thread); a loop that
// is merely slow, or runs a script, takes the interrupt itself and runs the
// game's end functions, and an end that saves for long is not cut short.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class FRAME_WATCHDOG {
public:
    struct SETTINGS {
        double stallSeconds = 5.0;  // no pass for this long: reported
        double interruptGraceSeconds = 3.0;  // no pass for this long since an interrupt: ended
        double periodSeconds = 0.25;  // how often the thread looks
    };
    // What the watchdog does: write a log line; end the process with a
    // status; read whether an interrupt arrived; read the time in seconds.
    struct ACTIONS {
        std::function<void(const std::string&)> log;
        std::function<void(int)> end;
        std::function<bool()> interrupted;
        std::function<double()> now;
    };

    // The exit status of a process ended by the watchdog: the game was
    // asked to end (an interrupt, or the program's own end) and ended, as
    // when the main loop takes the interrupt.
    static constexpr int kEndStatus = 0;

    FRAME_WATCHDOG(const SETTINGS& settings, ACTIONS actions);
    ~FRAME_WATCHDOG();  // stops the thread if started

    // The main loop finished a pass.
    void Beat()
    {
        m_beats.fetch_add(1, std::memory_order_relaxed);
        m_lastWord.store(WORD::kPass, std::memory_order_relaxed);
    }
    // The main loop's thread runs a script between two of its slices: it
    // is alive (it takes interrupts itself; an end function that runs long
    // is never cut short), but the frame is not finished.
    void Busy()
    {
        m_busy.fetch_add(1, std::memory_order_relaxed);
        m_lastWord.store(WORD::kScript, std::memory_order_relaxed);
    }
    // On the main loop's thread, between script slices: once per stall that
    // found it running a script, the start of the stall line ("the main loop
    // has not finished a frame for 5 s"), for the caller to end with the
    // script's place; "" otherwise.
    std::string TakeScriptStall();
    // The program is ending (its end functions, the release of the
    // renderer): nobody waits for the game any more, so a stall in a wait
    // for the drawing thread is ended after the grace as an interrupted one
    // is.
    void Leaving() { m_leaving.store(true, std::memory_order_relaxed); }
    // The main thread waits for the drawing thread now (said again and
    // again, more often than the watchdog looks, while the wait lasts).
    void Waiting()
    {
        m_waits.fetch_add(1, std::memory_order_relaxed);
        m_lastWord.store(WORD::kDrawing, std::memory_order_relaxed);
    }

    // One look, as the thread makes it every period (tests call it with
    // their own clock).
    void Check();

    // Starts / stops the thread that calls Check every period.
    void Start();
    void Stop();

private:
    void ReportStall(double stalled, bool scripting);

    SETTINGS m_settings;
    ACTIONS m_actions;
    std::atomic<uint64_t> m_beats{0};
    std::atomic<bool> m_leaving{false};
    std::atomic<uint64_t> m_waits{0};
    std::atomic<uint64_t> m_busy{0};
    // What the loop's thread said last: the cause a stall is named for. A
    // script that runs on says Busy between its slices and nothing else,
    // so its stall is named for it however seldom the thread got to say it
    // (a loaded machine), never for the drawing thread.
    enum class WORD { kPass, kScript, kDrawing };
    std::atomic<WORD> m_lastWord{WORD::kPass};
    uint64_t m_seenBusy = 0;
    std::mutex m_scriptStallLock;
    std::string m_scriptStall;  // the stall line's start, until taken
    double m_scriptStallSince = 0.0;  // when the stall was reported
    uint64_t m_seenWaits = 0;
    uint64_t m_seenBeats = 0;
    double m_lastBeatTime = -1.0;  // when the last new beat was seen
    bool m_stallReported = false;
    bool m_interruptTaken = false;  // a pass was finished after the interrupt
    double m_interruptSeen = -1.0;  // since when this stall may be ended
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// The watchdog of the program's main loop: logs through the program's log,
// ends the process with _Exit, reads the platform's interrupt flag.
FRAME_WATCHDOG::ACTIONS ProgramWatchdogActions();
