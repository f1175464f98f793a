// SCRIPT_CONTROL: a controller whose 16 logical buttons are script
// functions; a button's value is what its function returns (1.0 fully
// pressed), called on the main script thread when its pad updates. It lets
// a script drive a character as a player would. Every one is a collector
// root keeping its functions alive, and is listed so that UpdateAll
// updates the pads they drive once per frame.
//
// What always holds: the pad that owns the controller is the pad it
// drives (or none); the controller dies with that pad, and does not keep
// the pad alive itself, so a pad nothing else holds is collected with its
// controller instead of running its functions for ever; the pad pointer
// and the functions are rebased by every collection. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/services/input/control_interfaces.h"
#include "runtime/script/objects/native_object.h"

class LIST;
class PAD;

class SCRIPT_CONTROL : public CONTROL_PAD_I, public FIRST_REFERENCE {
public:
    SCRIPT_CONTROL();
    ~SCRIPT_CONTROL() override;

    uint8_t Left() override { return Call(0); }
    uint8_t Right() override { return Call(1); }
    uint8_t Up() override { return Call(2); }
    uint8_t Down() override { return Call(3); }
    uint8_t Attack1() override { return Call(4); }
    uint8_t Attack2() override { return Call(5); }
    uint8_t Jump() override { return Call(6); }
    uint8_t Block() override { return Call(7); }
    uint8_t LeftStrafe() override { return Call(8); }
    uint8_t RightStrafe() override { return Call(9); }
    uint8_t CameraLeft() override { return Call(10); }
    uint8_t CameraRight() override { return Call(11); }
    uint8_t CameraUp() override { return Call(12); }
    uint8_t CameraDown() override { return Call(13); }
    uint8_t Extra() override { return Call(14); }
    uint8_t Start() override { return Call(15); }
    void SetMap(const int16_t[kPadMapSize]) override {}
    void SetAxesAsDirections(bool) override {}
    void SetVibration(int32_t) override {}
    const char* GetName() override { return "SCRIPT_CONTROL"; }
    void GetRawButtons(uint32_t* count, uint8_t*) override { *count = 0; }

    // FIRST_REFERENCE
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    // A list of exactly 16 functions, taken in order; at the first item
    // that is not a function the ones before it stay installed. Messages
    // go to the debug output.
    bool SetFunctions(const LIST& functions);
    const SCRIPT_VALUE& GetFunction(int32_t button) const { return m_functions[button]; }

    PAD* GetPad() const { return m_pad; }
    void SetPad(PAD* pad) { m_pad = pad; }

    // The record inside the save of its pad: 'DAT_', the pad as an object
    // reference, the 16 functions, 'END_'.
    bool SaveRecord(IO& io, FIRST_REFERENCE_LIST* saved);
    // Reads that record; the pad it names must be the pad it drives.
    bool LoadRecord(IO& io, VM_THREAD* thread);

    // Once per frame, after the game engine's own pads: PAD::Update of the
    // pad of every script-driven controller that has one.
    static void UpdateAll();
    // Every live one, in order of construction.
    static uint32_t GetCount();

private:
    // Calls the button's function: its number result x 255, truncated and
    // kept within 0..255; 0 when it is no function or answers no number.
    uint8_t Call(int32_t button);

    PAD* m_pad = nullptr;
    SCRIPT_VALUE m_functions[kPadButtonCount];
};

// A new pad in the arena driven by a new script-driven controller with
// these functions (SetFunctions); null, with nothing made, when the list
// is refused or the arena is full.
PAD* NewScriptDrivenPad(const LIST& functions);
