// CONTROL_MANAGER: the program's one contact with input devices. It finds
// the attached game controllers (one CONTROL_PAD each), the pointer (one
// CONTROL_MOUSE) and the keyboard's typed text (CONTROL_KEYBOARD), polls
// them once per pass of the main loop, and lends pads and mice to the game:
// a device taken is no longer free, one given back is free again, so that
// one physical device feeds at most one pad or mouse object.
//
// Controllers plugged in while the program runs are found at the next
// poll: one whose name matches a pad that lost its device (unplugged, or
// made for a save naming it) goes back to that pad, any other becomes a new
// free pad. A controller unplugged leaves its pad without a device; the pad
// keeps its last values.
//
// What always holds: both lists are singly linked through the objects'
// `next`, newest first; the manager owns every pad, mouse and the keyboard
// and deletes them in Release, after the game engine and the script arena
// that borrowed them are gone. Main thread only, no lock.
#pragma once

#include "runtime/services/input/control_keyboard.h"
#include "runtime/services/input/control_mouse.h"
#include "runtime/services/input/control_pad.h"

class CONTROL_MANAGER {
public:
    // The singleton, made empty on first use.
    static CONTROL_MANAGER& Get();

    // Starts the devices and finds them. The window is the program's hidden
    // control window, which SDL's devices do not need. True at once when already started; false when the
    // controllers cannot be started (no pad, mouse or keyboard exists then).
    bool Init(void* window);
    // Once per pass of the main loop: finds controllers plugged in or out,
    // then polls every pad, every mouse and the keyboard.
    void Poll();
    // Deletes every pad, mouse and the keyboard and stops the devices.
    void Release();

    bool HasFreePad() const;
    // The first free pad in list order, now taken; null when none.
    CONTROL_PAD_I* TakeFreePad();
    // A pad of the list becomes free again; any other pointer is ignored.
    void ReleasePad(CONTROL_PAD_I* pad);
    // The first free pad of that exact name, else a new pad of that name
    // without a device (which the controller gets when it is plugged in);
    // taken either way.
    CONTROL_PAD_I* TakePadNamed(const char* name);

    bool HasFreeMouse() const;
    CONTROL_MOUSE_I* TakeFreeMouse();
    void ReleaseMouse(CONTROL_MOUSE_I* mouse);

    // Typed text; null before Init.
    CONTROL_KEYBOARD_I* GetKeyboard() { return m_keyboard; }

    bool IsStarted() const { return m_started; }
    CONTROL_PAD* FirstPad() const { return m_pads; }
    CONTROL_MOUSE* FirstMouse() const { return m_mice; }

private:
    CONTROL_MANAGER() = default;
    void AddPad(CONTROL_PAD* pad);
    // Drops the devices of unplugged controllers and places plugged ones.
    void FollowPlugging();
    void PlaceController(platform::CONTROLLER* device);

    bool m_started = false;
    CONTROL_PAD* m_pads = nullptr;
    CONTROL_MOUSE* m_mice = nullptr;
    CONTROL_KEYBOARD* m_keyboard = nullptr;
};
