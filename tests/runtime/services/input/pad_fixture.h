// The fixture of the script-pad tests: the script system with a small
// arena (a collection on every allocation in the stress build), pads held
// as collector roots, a controller whose button values the test sets, the
// game engine's side of the pads (its pad list, the debug output) stood in
// for, and programs compiled with the "PadControl" class and a probe table:
//   _Pad n          the held pad n
//   _VirtualPad L   a new script-driven pad over the 16 functions of L, held
//   _Tick n         counts a call of button n's function
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/services/input/pad.h"
#include "tests/runtime/services/input/fake_controller.h"
#include "tests/runtime/script/front/compiler_fixture.h"

class PadTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new pad held by the test, bound to the controller; its index.
    size_t NewPad(CONTROL_PAD_I* controller = nullptr, bool owned = false);
    // The held pad's current place in the arena.
    PAD* Pad(size_t index);
    size_t PadCount() const { return m_pads.size(); }
    // The held pads from `first` on stand for the game engine's pad list.
    void SetEnginePadsFrom(size_t first);
    // Lets go of a held pad (it stays in the arena until a collection).
    void DropPad(size_t index);
    void Collect();

    // Compiles the source with the pad class and the probe, and runs it.
    bool Run(const std::string& source);

public:
    // What went to the debug output.
    std::string debug;
    // Calls of each button's function counted by _Tick.
    std::vector<int> ticks = std::vector<int>(kPadButtonCount, 0);
    // For the probe natives and the links.
    static PadTest* current;
    size_t HoldObject(NATIVE_OBJECT* object);
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> m_pads;
    size_t m_engineFirst = size_t(-1);

private:
    std::unique_ptr<NATIVE_FUNCTION> m_probe;
    HOLDER* m_probeSelf = nullptr;
};
