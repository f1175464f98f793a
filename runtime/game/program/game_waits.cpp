// What an idle game waits for (game_waits.h).
#include "runtime/game/program/game_waits.h"

const char* const GAME_WAITS::kNoRenderer =
    "the game waits for a renderer, and frames run scripts only once one runs: _SetRuntime starts one in "
    "run-time mode; in edit mode one starts once a window is open (_CreateUserWindow or the editor's)";
const char* const GAME_WAITS::kNoScript =
    "the game has run no script for 2 s: no frame function, event or scene script is left to run, and it "
    "waits for input, Esc, the window's close or an interrupt";

const char* GAME_WAITS::AfterPass(const PASS& pass)
{
    const bool first = !m_firstPassSeen;
    m_firstPassSeen = true;
    if (!pass.rendererRuns) {
        // Forgets the idle time, so the two seconds start afresh once a renderer runs again.
        m_lastRunTime = -1.0;
        if (m_noRendererSaid)
            return nullptr;
        m_noRendererSaid = true;
        return kNoRenderer;
    }
    // A new run restarts the wait. With the last one seen at 10.0, a pass at 11.9 returns null and
    // one at 12.0 returns the line.
    if (first || m_lastRunTime < 0.0 || pass.runsBegun != m_lastRuns) {
        m_lastRuns = pass.runsBegun;
        m_lastRunTime = pass.now;
        return nullptr;
    }
    if (m_noScriptSaid || pass.now - m_lastRunTime < kIdleSeconds)
        return nullptr;
    // Not cleared by later runs, so a second idle spell stays silent.
    m_noScriptSaid = true;
    return kNoScript;
}
