// GAME_SERVICES: the game engine as the floors below it reach it. The game
// engine (runtime/game/engine) implements it and installs itself for its
// lifetime; the sound, physics, navigation, level, scene and interface
// floors load engine files and bitmaps, read the frame timer, the pads and
// the mice, ask for the active scene and its render through it, without
// knowing the engine.
//
// What always holds: at most one services object is installed, the live
// game engine from its construction to its destruction; GetGameServices
// answers null without one (what a caller then does is the caller's rule:
// a load fails, a drawing changes nothing). Main thread only.
#pragma once

#include <cstdint>

class ABSTRACT_SCENE;
class MOUSE;
class NATIVE_OBJECT;
class qzcBitmap;
class qzcLines;
class qzcReference;
class qzcTimer;

class GAME_SERVICES {
public:
    // An engine file through the engine's load progress (null: not found).
    virtual qzcReference* LoadEngineFile(const char* path) = 0;
    // A bitmap file through the engine's bitmap rule; false when refused.
    virtual bool LoadBitmapFile(const char* path, qzcBitmap* bitmap) = 0;
    virtual qzcTimer* GetFrameTimer() const = 0;
    // The pads in order (null: from the first; answers null after the last).
    virtual NATIVE_OBJECT* NextPad(NATIVE_OBJECT* pad) = 0;
    virtual NATIVE_OBJECT* GetPad(uint32_t index) = 0;
    virtual MOUSE* GetMouse(uint32_t index) = 0;
    // The scene the frame updates and draws (null: none); only the scene
    // floor and those above it look into it.
    virtual ABSTRACT_SCENE* GetActiveScene() const = 0;
    // The active scene's debug lines, emptied at the end of every frame
    // (null without an active scene).
    virtual qzcLines* GetActiveDebugLines() = 0;
    // Draws the active scene now (a progress display between frames).
    virtual void RenderActiveScene() = 0;
    // Whether RenderActiveScene draws (and clears the debug lines): rendering
    // on, a renderer and an active scene. A progress display that would not
    // be drawn is not made.
    virtual bool RendersActiveScene() const = 0;

protected:
    ~GAME_SERVICES() = default;
};

GAME_SERVICES* GetGameServices();
// The game engine installs itself (and null when it goes).
void SetGameServices(GAME_SERVICES* services);

// The folder prefix of every data path: the editor link's project path,
// set by the game engine when it is made (it stays after the engine goes).
const char* GetDataRoot();
void SetDataRoot(const char* path);
