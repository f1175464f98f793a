// The frame arithmetic that the level's animation plays and the interactive
// object's animation share: every animation runs on the first clock of its
// engine scene, a play covers the frames [first, end) of that clock's range
// truncated, and each step moves the clock by the frame time from its
// current time, wrapping by the end frame when it loops and otherwise
// stopping at the first frame or at end - 1.
//
// What always holds: the functions keep no state; frames outside the
// clock's range are folded by the clock's own out-of-range modes when they
// are stored (qzcClock::SetCurrentFrame).
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

// What the level prints for an animation index it does not hold.
constexpr const char* kUnknownAnimation = "!!!!!!!!!!!!!!! Can't find this animation !!!!!!!!!!!!!!!!!!!!!!";

// The animation's first clock, or null (no animation, no clock).
qzcClock* FirstClock(qzcScene* animation);

// A range end truncated to a frame number; a range read from a file may be
// negative or not a number, which has no unsigned frame: 0.
uint32_t FrameNumber(float value);

// Puts the clock where a play starting over begins: at its range end - 1
// backwards, else at frame 0, each folded into the range.
void RestartClock(qzcClock& clock, bool reverse);

// The frame one step of dt seconds (negated backwards) takes the clock to
// from its current time: below `first` it wraps up by `end` when looping,
// else stays at `first`; at or past `end` it wraps down by `end` when
// looping, else stays at `end` - 1. `finished` is set when a play without
// loop reached an end; the frame is not stored on the clock.
float NextPlayFrame(const qzcClock& clock, float dt, bool reverse, uint32_t first, uint32_t end, bool loop,
                    bool& finished);

// Whether the last step, from `previous` to the clock's current frame,
// passed over a frame of the window [a, b] (frames counted from the range
// start; a step that stays within one whole frame passes none; the wraps
// at the range start and end count too).
bool PassedFrameWindow(const qzcClock& clock, float previous, float a, float b);
