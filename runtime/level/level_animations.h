// The records of the level's animations: one play of an animation file on
// a node of the level (or of the level file's own animation), and one
// animated texture driven by an animation's clock.
//
// What always holds: a play holds its animation scene and its node counted,
// so a play outlives neither, whatever removes the mesh or the registration;
// `start` and `end` are the animation's first-clock range truncated when
// the play began; `slot` is the animation index whose on-frame function the
// step calls, -1 for none.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

struct ANIMATION_PLAY {
    qztPtr<qzcScene> animation;
    qztPtr<qzcNode> node;  // none for the level file's own animation
    int32_t slot = -1;
    float previousFrame = 0.0f;
    float currentFrame = 0.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t reverse = 0;
    uint8_t loop = 0;
    uint8_t finished = 0;
    uint8_t paused = 0;
};

struct ANIMATED_TEXTURE_LINK {
    qztPtr<qzcTextureAnimated> texture;
    qztPtr<qzcScene> animation;
};
