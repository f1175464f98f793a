// PATH_CHARACTER: a character of the playable scene as the path finder
// routes from it into the character's own path. The scene's character
// (PLAYER, runtime/scene/character/player.h) implements it, and only it.
//
// What always holds: the path and the body are the character's own (null
// when it has none); the position is the character's at the moment of the
// call. Main thread only.
#pragma once

#include "engine/Halvek.h"

class PATH;
class PHYSIC_OBJECT;

class PATH_CHARACTER {
public:
    // The path the character follows (null: none).
    virtual PATH* GetOwnPath() const = 0;
    // The character's position, written to `out`, which it answers.
    virtual qzsPoint3f& GetPosition(qzsPoint3f& out) const = 0;
    // The character's physics body (null: none).
    virtual PHYSIC_OBJECT* GetBody() const = 0;

protected:
    ~PATH_CHARACTER() = default;
};
