// PATH_FINDING_LEVEL: the level as its path finder sees it: its zones and
// paths by name, its process (the finder's record names the level by it)
// and its scene. The level (LEVEL, runtime/level/level.h) implements it,
// and only it, so a scripted object that answers this interface is a
// level.
//
// What always holds: the finder holds its level uncounted (the level owns
// the finder and outlives it); the answers are the level's own at the
// moment of the call. Main thread only.
#pragma once

class NAVIGATION_SCENE;
class PATH;
class PROCESS_ID;
class STRING;
class ZONE;

class PATH_FINDING_LEVEL {
public:
    // The level's zone or path of that name (null: none).
    virtual ZONE* FindZone(const STRING& name) const = 0;
    virtual PATH* FindPath(const STRING& name) const = 0;
    // The level's scripted process.
    virtual PROCESS_ID* GetLevelProcess() const = 0;
    // The level's scene (null: none).
    virtual NAVIGATION_SCENE* GetNavigationScene() const = 0;

protected:
    ~PATH_FINDING_LEVEL() = default;
};
