// The game engine's test fixture: a fresh temporary data root as the
// current folder, the script system, the manual clock (so frames count and
// time deterministically), the in-process test renderer and a new game
// engine, reset as the program resets it; everything released after.
//
// The program's text output (the editor link's log file, stand-alone) is
// read back as the list of framed entries it holds, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/game/engine/game_engine.h"
#include "runtime/script/objects/native_row.h"
#include "tests/platform/working_folder.h"
#include "tests/runtime/game/engine/test_scene.h"
#include "tests/support/temp_dir.h"

class GameEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs just before the engine is made (input devices to find).
    virtual void BeforeEngine() {}
    // The logical size of the script arena the test runs with.
    virtual uint32_t ArenaSize() const { return 4u * 1024u * 1024u; }

    GAME_ENGINE& Engine() { return *m_engine; }
    const TempDir& Root() const { return m_root; }
    void WriteFile(const std::string& name, const std::string& text) const { m_root.Write(name, text); }
    // A script of the data root's script folder.
    void WriteScript(const std::string& name, const std::string& text) const;
    // Loads a main script file into the engine's process and runs its top
    // level; false when it does not load or run.
    bool RunMain(const std::string& source, const char* fileName = "Main.logo");
    // The same with a native table of the test's own, bound to the engine.
    bool RunMainWith(const std::string& source, const NATIVE_ROW* testNatives, const char* fileName = "Main.logo");
    // Starts the test renderer as kind -1.
    bool StartRenderer();
    // One main-loop pass: the tick and the queued deletions.
    bool Pass();
    void Passes(int count);

    // The entries of the program's text output so far (LogEntries);
    // OutputAfter drops every entry up to the first that equals the marker.
    std::vector<std::string> Output() const;
    std::vector<std::string> OutputAfter(const std::string& marker) const;
    std::string RawOutput() const;
    // The log file's name, "ZANT_<n>.log".
    std::string LogName() const;
    void PressKey(int scancode, bool down) const;
    // Calls a native directly, as the machine does: on the main script
    // thread, with the engine as its object and the native-call mark set.
    bool Call(NATIVE_FN native, SCRIPT_VALUE* arguments = nullptr);

private:
    TempDir m_root;
    std::unique_ptr<WorkingFolder> m_folder;
    GAME_ENGINE* m_engine = nullptr;
    std::vector<std::unique_ptr<NATIVE_FUNCTION>> m_testDescriptors;
    uint32_t m_logNumber = 0;
};

// Sets an unset or used value to an owned copy of the text.
void SetText(SCRIPT_VALUE& value, const char* utf8);
