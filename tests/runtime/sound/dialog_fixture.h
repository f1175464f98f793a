// The dialogue tests' fixture: the script sound classes' fixture (a data
// root with its sound folder, an output on the null device whose blocks
// the test mixes itself) with one dialogue without an owner scene, its
// natives and its recogniser's called as the machine calls them, tones
// made in the test, files made by outside tools, and a line followed
// frame by frame against the test's own vowel scoring.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_row.h"
#include "runtime/sound/script/dialog.h"
#include "tests/runtime/sound/sound_script_fixture.h"

class DialogTest : public SoundScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    DIALOG* Dialog() const { return m_dialog; }
    // A row of the "Dialog" table on the dialogue.
    bool Say(const char* row, const std::vector<SOUND_ARG>& args) { return Call(*m_table, m_dialog, row, args); }
    // `_PlaySound` of the file, then a wait until its buffer is decoded
    // (the mixer plays nothing of a block not decoded yet).
    bool Play(const std::string& name);
    // Gives the dialogue a script ("talk.logo", empty) and runs it: its
    // process is alive.
    void StartScript();
    // `_GetPhoneme` of the dialogue's recogniser.
    std::string Phoneme();
    // Mono 16-bit samples of a sine at the frequency, at 44100 Hz.
    static std::vector<int16_t> Tone(double frequency, size_t count);
    // The full name of a file of the sound folder (what its buffer is named).
    static std::string SoundPath(const std::string& name);
    // Runs the command quietly; whether it succeeded.
    static bool Shell(const std::string& command);
    // Plays the line and follows it frame by frame (1/30 s, the mixer a
    // block ahead) to its end: each frame the recogniser's window must be
    // the file's own samples (decoded by sox) at the read position and its
    // answer the test's scoring of that window. Answers the frames
    // compared; `answers` counts each answer.
    int FollowLine(const std::string& name, std::map<std::string, int>* answers);

    DIALOG* m_dialog = nullptr;
    std::unique_ptr<NATIVE_FUNCTION> m_table;
    std::unique_ptr<NATIVE_FUNCTION> m_recognizerTable;
};
