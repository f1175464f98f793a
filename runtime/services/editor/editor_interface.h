// The two interfaces that cross between the program and the editor link
// library "Tethra": EDITOR_I, which the library hands out, and TOOLS_I, the
// service object the program hands back. Both are tables of virtual
// operations in a fixed order (the library is built separately, so the
// order is the contract); texts are zero-terminated 8-bit strings and
// windows are the platform's opaque window handles.
//
// What always holds: the program calls an editor operation only while the
// link counts as attached (an interface of version 4 is held and the
// run-time flag is clear), except GetVersion at binding, SetTools and the
// release at shut-down; it never calls the sixth and the eighth operations.
#pragma once

#include <cstdint>

class TOOLS_I;

class EDITOR_I {
public:
    // The project folder without a trailing separator: the data root.
    virtual const char* GetProjectPath() = 0;
    // Lets the editor do its pending work (it may call the service object).
    virtual void Pump() = 0;
    virtual void Print(const char* text) = 0;
    // The script as one zero-terminated block, or null; given back with
    // ReleaseScriptText.
    virtual const char* GetScriptText(const char* scriptName) = 0;
    // The window to render into, or null.
    virtual void* GetWindow() = 0;
    virtual void Unused6() = 0;
    virtual void ReleaseScriptText(const char* text) = 0;
    virtual void Unused8() = 0;
    virtual bool IsStopRequested() = 0;
    virtual int32_t GetVersion() = 0;
    // The service object, or null at shut-down.
    virtual void SetTools(TOOLS_I* tools) = 0;
    virtual void SendResult(const char* text) = 0;
    // Where the running script code stands in its source (code-unit
    // positions of the first and last character).
    virtual void ShowSourcePosition(const char* sourceName, uint32_t first, uint32_t last) = 0;

protected:
    ~EDITOR_I() = default;
};

class TOOLS_I {
public:
    // A new text the editor gives back with FreeText, or null.
    virtual char* DescribeSkin(const char* skinName) = 0;
    virtual void FreeText(char* text) = 0;
    virtual int32_t GetAnimationLength(const char* animationName) = 0;
    virtual void CallScriptFunction(const char* text) = 0;
    virtual void DebugStep(const char* command) = 0;
    virtual void DescribeObject(const char* text) = 0;
    virtual void CallObjectFunction(const char* text) = 0;
    virtual void RunScriptText(const char* text) = 0;
    virtual void Continue() = 0;
    virtual ~TOOLS_I() = default;
};

// The version an editor interface must report.
constexpr int32_t kEditorInterfaceVersion = 4;

// The library and its two exports, found by these names.
constexpr const char* kEditorLibraryName = "Tethra.Dll";
constexpr const char* kGetComInterfaceExport = "GetComInterface";
constexpr const char* kReleaseComExport = "ReleaseCom";
extern "C" {
typedef EDITOR_I* (*GET_COM_INTERFACE_PROC)();
typedef void (*RELEASE_COM_PROC)();
}
