// The program's dialogs over the platform's message boxes.
#include "runtime/services/editor/dialogs.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/gfx.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/script/natives/script_message_box.h"

namespace {

// The one button of a script error's notice.
constexpr const char* kNoticeButton = "OK: the game goes on";

// Notices of other threads, as (text, caption) in UTF-8, for the main
// thread's next pass.
std::mutex g_queuedGuard;
std::vector<std::pair<std::string, std::string>> g_queued;

// Whether a box would be shown if this were the main thread: the notice
// then waits for it.
bool QueuedForTheMainThread(const std::string& textUtf8, const std::string& captionUtf8)
{
    if (platform::IsVideoThread() || !platform::HasDisplay())
        return false;
    std::lock_guard<std::mutex> held(g_queuedGuard);
    g_queued.emplace_back(textUtf8, captionUtf8);
    return true;
}

// The platform's box, unless it would hold the drawing thread's frame:
// this thread holds the renderer's opening side (the drawing thread waits
// for it to hand a frame over) or draws the frame itself. Not shown (-1),
// its text goes where an unshown box's goes.
int ShowBox(const char* textUtf8, const char* captionUtf8, const char* const* labels, int count,
            platform::BoxIcon icon)
{
    const qzcGfx* gfx = qzGetGfxHandle();
    if (gfx && (gfx->HoldsLock() || gfx->IsDrawingThread()))
        return -1;
    return platform::ShowMessageBox(textUtf8, captionUtf8, labels, count, icon);
}

// The text of a box nobody saw, where a person can read it later.
void WriteUnshown(const std::string& caption, const std::string& text)
{
    const std::string line = caption + " : " + text + "\n";
    if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
        link->Print(line.c_str());
    else
        std::fputs(line.c_str(), stderr);
}

SCRIPT_BOX_ANSWER ScriptBox(const char* text, const char* caption, SCRIPT_BOX_KIND kind)
{
    const std::string textUtf8 = Latin1ToUtf8(text);
    const std::string captionUtf8 = Latin1ToUtf8(caption);
    if (kind == SCRIPT_BOX_OK_CANCEL) {
        // Each button says what it does (OK dumps the states).
        static const char* const labels[] = {"OK: dump the states", "Cancel: no dump"};
        const int answer = ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 2, platform::BoxIcon::kWarning);
        if (answer >= 0)
            return answer == 0 ? SCRIPT_BOX_OK : SCRIPT_BOX_CANCEL;
    } else {
        static const char* const labels[] = {"Cancel: stop the script here", "Try Again: call it again",
                                             "Continue: go on as if it worked"};
        const int answer = ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 3, platform::BoxIcon::kWarning);
        if (answer >= 0)
            return answer == 0 ? SCRIPT_BOX_CANCEL : answer == 1 ? SCRIPT_BOX_TRY_AGAIN : SCRIPT_BOX_CONTINUE;
    }
    WriteUnshown(captionUtf8, textUtf8);
    const SCRIPT_BOX_ANSWER answer = GetScriptHeadlessAnswer(kind);
    // A failed native of a script thread still reaches the screen, with
    // the answer given for it (the dump question has nothing to show).
    if (kind == SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE) {
        const char* given = answer == SCRIPT_BOX_TRY_AGAIN ? "Try Again"
                            : answer == SCRIPT_BOX_CONTINUE ? "Continue"
                                                            : "Cancel";
        QueuedForTheMainThread(textUtf8 + "\n(in a script thread, which cannot wait for an answer: " + given + ")",
                               captionUtf8);
    }
    return answer;
}

// A run error's report: an OK box where one can be shown, nothing else (the
// log holds the report already).
bool ScriptNotice(const char* text, const char* caption)
{
    static const char* const labels[] = {kNoticeButton};
    const std::string textUtf8 = Latin1ToUtf8(text);
    const std::string captionUtf8 = Latin1ToUtf8(caption);
    return QueuedForTheMainThread(textUtf8, captionUtf8) ||
           ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 1, platform::BoxIcon::kError) >= 0;
}

} // namespace

void InstallScriptDialogs()
{
    SetScriptMessageBoxHook(ScriptBox);
    SetScriptNoticeHook(ScriptNotice);
}

void ShowQueuedScriptNotices()
{
    if (!platform::IsVideoThread())
        return;
    std::vector<std::pair<std::string, std::string>> notices;
    {
        std::lock_guard<std::mutex> held(g_queuedGuard);
        notices.swap(g_queued);
    }
    static const char* const labels[] = {kNoticeButton};
    for (const auto& notice : notices)
        ShowBox(notice.first.c_str(), notice.second.c_str(), labels, 1, platform::BoxIcon::kError);
}

void ShowProgramMessage(const char* text, const char* caption)
{
    static const char* const labels[] = {"OK"};
    if (ShowBox(text, caption, labels, 1, platform::BoxIcon::kError) < 0)
        WriteUnshown(caption ? caption : "", text ? text : "");
}
