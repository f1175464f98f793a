// The program's dialogs over the platform's message boxes.
#include "runtime/services/editor/dialogs.h"

#include <cstdio>
#include <string>

#include "engine/foundation/gfx.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/script/natives/script_message_box.h"

namespace {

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
        static const char* const labels[] = {"OK", "Cancel"};
        const int answer = ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 2,
                                   platform::BoxIcon::kWarning);
        if (answer >= 0)
            return answer == 0 ? SCRIPT_BOX_OK : SCRIPT_BOX_CANCEL;
    } else {
        static const char* const labels[] = {"Cancel", "Try Again", "Continue"};
        const int answer = ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 3,
                                   platform::BoxIcon::kWarning);
        if (answer >= 0)
            return answer == 0 ? SCRIPT_BOX_CANCEL : answer == 1 ? SCRIPT_BOX_TRY_AGAIN : SCRIPT_BOX_CONTINUE;
    }
    WriteUnshown(captionUtf8, textUtf8);
    return GetScriptHeadlessAnswer(kind);
}

// A run error's report: an OK box where one can be shown, nothing else (the
// log holds the report already).
bool ScriptNotice(const char* text, const char* caption)
{
    static const char* const labels[] = {"OK"};
    const std::string textUtf8 = Latin1ToUtf8(text);
    const std::string captionUtf8 = Latin1ToUtf8(caption);
    return ShowBox(textUtf8.c_str(), captionUtf8.c_str(), labels, 1, platform::BoxIcon::kError) >= 0;
}

} // namespace

void InstallScriptDialogs()
{
    SetScriptMessageBoxHook(ScriptBox);
    SetScriptNoticeHook(ScriptNotice);
}

void ShowProgramMessage(const char* text, const char* caption)
{
    static const char* const labels[] = {"OK"};
    if (ShowBox(text, caption, labels, 1, platform::BoxIcon::kError) < 0)
        WriteUnshown(caption ? caption : "", text ? text : "");
}
