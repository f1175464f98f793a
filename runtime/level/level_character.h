// LEVEL_CHARACTER: a character of the playable scene as the "Level" rows
// reach it: the level's animations it takes as its own (external
// animations), and the name of the path it follows with the flag that
// locks that name. The scene's character (PLAYER,
// runtime/scene/character/player.h) implements it; the level finds one
// through its scene (LEVEL_SCENE::FindLevelCharacter).
//
// What always holds: the level animations a character took stay its
// records until they are marked stale (the level dropped its animations);
// the rows leave a locked path name as it is. Main thread only.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"

class STRING;

class LEVEL_CHARACTER {
public:
    // The level animation (its fold flag and its index in the level's list
    // as the key) replaces the character's external animation, or joins
    // them; the character's answer, -1 when it refuses the animation.
    virtual int32_t SetExternalAnimation(qzcScene* animation, bool fold, int32_t key) = 0;
    virtual int32_t AddExternalAnimation(qzcScene* animation, bool fold, int32_t key) = 0;
    // The level animations taken are stale: the level dropped them.
    virtual void MarkExternalAnimationsStale() = 0;
    // The name of the path the character follows, and its lock.
    virtual STRING& GetPathName() = 0;
    virtual bool IsPathLocked() const = 0;
    virtual void SetPathLocked(bool on) = 0;

protected:
    ~LEVEL_CHARACTER() = default;
};
