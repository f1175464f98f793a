// SCENE_VIDEO: a video player as the scene that owns it runs it, once a
// frame. The PFF player (PFF_CODEC, pff_codec.h) implements it; the scene
// (runtime/scene) lists its players as SCENE_VIDEO and deletes them.
//
// What always holds: Update runs on the main thread, once a frame of the
// owning scene; deleting through this interface deletes the whole player.
#pragma once

class SCENE_VIDEO {
public:
    virtual ~SCENE_VIDEO() = default;
    // Advances the player's clock and presents the frames that are due;
    // false when playing has ended (callers may ignore it).
    virtual bool Update(float seconds) = 0;
};
