// What an idle game waits for, told once in the log, so that a game that
// shows nothing and does nothing says why:
// - no renderer runs after the first pass of the main loop (frames run
//   scripts only once one runs): the game waits for one;
// - a renderer runs but no script has run for kIdleSeconds (a scene whose
//   script failed, a game with no frame function left): the game waits for
//   the person at it.
//
// What always holds: each line is said at most once per run; the game
// itself is never changed here (the main loop decides what a line means,
// e.g. ending a headless program that waits for a renderer).
#pragma once

#include <cstdint>
#include <string>

class GAME_WAITS {
public:
    static constexpr double kIdleSeconds = 2.0;

    static const char* const kNoRenderer;
    static const char* const kNoScript;

    struct PASS {
        bool rendererRuns = false;
        uint64_t runsBegun = 0;  // script runs begun in the process so far
        double now = 0.0;        // seconds
    };

    // After each pass of the main loop: the line to log now, or null.
    const char* AfterPass(const PASS& pass);

private:
    bool m_firstPassSeen = false;
    bool m_noRendererSaid = false;
    bool m_noScriptSaid = false;
    uint64_t m_lastRuns = 0;
    double m_lastRunTime = -1.0;  // when a script run was last seen
};
