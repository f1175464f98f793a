// The scene that a scene's scripted member made without an owner joins: a
// sound effect, a dialogue, a level or an interactive object made by its
// class registration, as a save's reading makes them. The playable scene
// installs the rule when it is first made: the playable scene whose save is
// being read, else the active scene when it is a playable one, else none.
//
// What always holds: before any playable scene was made there is no rule
// and OwnerlessScene answers null; the answer is a playable scene or null.
// Main thread only.
#pragma once

class SCRIPTABLE;

using OWNERLESS_SCENE_RULE = SCRIPTABLE* (*)();
void SetOwnerlessSceneRule(OWNERLESS_SCENE_RULE rule);
SCRIPTABLE* OwnerlessScene();
