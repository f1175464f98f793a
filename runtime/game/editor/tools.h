// TOOLS: the service object handed to an attached editor. Through it the
// editor describes skins and animation lengths, looks into script values
// and objects, posts events and calls methods of live script objects,
// evaluates script text whose result answers a script waiting in
// `_WaitEditorResult`, and steps or releases a script stopped at a
// breakpoint. Every text is a zero-terminated 8-bit string; every
// operation fails silently, leaving everything as it was.
//
// What always holds: at most one service object exists, made by the game
// engine's construction when an editor is attached and deleted by the game
// engine's release; its operations run on the main thread (from within the
// editor's pump) or while the main thread waits at a breakpoint; the editor
// result value is a collector root from its first use until the release.
#pragma once

#include "runtime/services/editor/editor_interface.h"

struct SCRIPT_VALUE;

class TOOLS final : public TOOLS_I {
public:
    char* DescribeSkin(const char* skinName) override;
    void FreeText(char* text) override;
    int32_t GetAnimationLength(const char* animationName) override;
    void CallScriptFunction(const char* text) override;
    void DebugStep(const char* command) override;
    void DescribeObject(const char* text) override;
    void CallObjectFunction(const char* text) override;
    void RunScriptText(const char* text) override;
    void Continue() override;
    ~TOOLS() override = default;
};

// Makes the service object when there is none and hands it to the editor.
void GiveToolsToEditor(EDITOR_I& editor);
TOOLS* GetTools();
// Deletes the service object and the editor result value.
void DeleteTools();

// The value the editor's last evaluated text gave (`_WaitEditorResult`
// returns it), and whether the editor has answered since the last request.
SCRIPT_VALUE& GetEditorResult();
bool IsEditorAnswered();
// A script's request to the editor (`_SendEditorCommand`) clears both.
void ClearEditorAnswer();
