// The editor tests' fixture: the game engine's fixture with the test editor
// library bound as the editor link library, and the test editor's controls
// taken from the same library.
#pragma once

#include <string>

#include "runtime/services/editor/editor_interface.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace platform {
struct Library;
}

// The test editor's controls (see test_editor.cpp).
struct TEST_EDITOR_CONTROLS {
    bool Load(const char* path);
    void Unload();

    void (*Reset)() = nullptr;
    void (*SetVersion)(int32_t) = nullptr;
    void (*SetRefuse)(bool) = nullptr;
    void (*SetProjectPath)(const char*) = nullptr;
    void (*SetScript)(const char*, const char*) = nullptr;
    void (*SetWindow)(void*) = nullptr;
    void (*RequestStop)(bool) = nullptr;
    void (*OnPump)(void (*)(int, void*), void*) = nullptr;
    size_t (*OutputInto)(char*, size_t) = nullptr;
    void (*ClearOutput)() = nullptr;
    TOOLS_I* (*Tools)() = nullptr;
    int (*Count)(const char*) = nullptr;
    void (*ItemInto)(const char*, int, char*, size_t) = nullptr;

    // Loads the library, resets it with that project folder, and makes it
    // the editor library of the links made next; Detach undoes both.
    bool Attach(const char* path, const std::string& projectPath);
    void Detach();

    std::string Output() const;
    std::string Item(const char* what, int index) const;

private:
    platform::Library* m_library = nullptr;
};

class EditorTest : public GameEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Called before the engine (and so the link) is made.
    virtual void ConfigureEditor() {}

    TEST_EDITOR_CONTROLS editor;
};
