// The message boxes of the script system (the on-error question and the
// failed-native box), platform-neutral: the platform layer installs a hook
// that shows a real dialog when there is a display; without one the answer
// comes from the program's headless setting, and the text goes to the log.
//
// What always holds: a box always answers one of the buttons it offers.
#pragma once

#include <string>

enum SCRIPT_BOX_KIND {
    SCRIPT_BOX_OK_CANCEL,                  // "Do you want to get states ?"
    SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE,  // a native that answered false
};

enum SCRIPT_BOX_ANSWER {
    SCRIPT_BOX_OK,
    SCRIPT_BOX_CANCEL,
    SCRIPT_BOX_TRY_AGAIN,
    SCRIPT_BOX_CONTINUE,
};

// The text and caption are the system's 8-bit (Latin-1) bytes.
using SCRIPT_MESSAGE_BOX_HOOK = SCRIPT_BOX_ANSWER (*)(const char* text, const char* caption,
                                                      SCRIPT_BOX_KIND kind);

void SetScriptMessageBoxHook(SCRIPT_MESSAGE_BOX_HOOK hook);

// A notice that asks nothing (a run error's report, which the log holds
// already): shown through the hook when one is installed and a box can be
// shown; otherwise nothing more is written. The hook answers whether the
// box was shown.
using SCRIPT_NOTICE_HOOK = bool (*)(const char* text, const char* caption);
void SetScriptNoticeHook(SCRIPT_NOTICE_HOOK hook);
void ShowScriptNotice(const char* text, const char* caption);
// Answers given without a display: by default Cancel to both boxes (no
// dump, a failed native stops the run), the choices that never block.
void SetScriptHeadlessAnswer(SCRIPT_BOX_KIND kind, SCRIPT_BOX_ANSWER answer);
SCRIPT_BOX_ANSWER GetScriptHeadlessAnswer(SCRIPT_BOX_KIND kind);

SCRIPT_BOX_ANSWER ShowScriptMessageBox(const char* text, const char* caption, SCRIPT_BOX_KIND kind);

// A report as a box shows it: each line without its leading and trailing
// blanks, the empty lines (the log's spacing) left out, a line repeated
// at once shown once with its count, and no more than kBoxLineLimit lines
// (the box stays on the screen; the log has the whole report).
constexpr size_t kBoxLineLimit = 30;
std::string BoxLines(const std::string& report);

// Latin-1 bytes as UTF-8, for text that reaches a log or a terminal.
std::string Latin1ToUtf8(const char* text);
