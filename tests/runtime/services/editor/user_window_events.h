// Messages for the user window in tests: SDL events pushed into SDL's
// queue, taken by the platform's pump and handed to the user window as the
// main loop hands them. A fixture derives from it and sets `window`.
//
// What always holds: only the events whose window is `window` reach the
// user window; the others are taken and dropped.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/editor/user_window.h"

class USER_WINDOW_EVENTS {
protected:
    // The editor link's user window, made once, at 640 by 480, with SDL's
    // queue emptied.
    void OpenUserWindow()
    {
        EDITOR_LINK::Get()->CreateUserWindow();
        window = EDITOR_LINK::Get()->GetUserWindow();
        ASSERT_NE(window, nullptr);
        SDL_SetWindowSize(static_cast<SDL_Window*>(window), 640, 480);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void Deliver(SDL_Event event)
    {
        SDL_PushEvent(&event);
        platform::WindowEvent taken;
        while (platform::PollWindowEvent(taken))
            if (taken.window == window)
                HandleUserWindowEvent(taken);
    }
    void Move(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        Deliver(event);
    }
    void Button(uint8_t button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = button;
        Deliver(event);
    }
    void CaptureLost()
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        event.window.windowID = WindowId();
        Deliver(event);
    }

    void* window = nullptr;

private:
    uint32_t WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window)); }
};
