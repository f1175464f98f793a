// GAME_ENGINE: the one scripted object that lives for the whole run, the
// script class "GameEngine", whose own process runs the first script
// ("Main"). It owns the list of scenes and the active scene, the pads and
// mice, the frame timer, the render statistics and the run-time settings,
// and drives every frame: the main loop calls Tick once per pass, Tick runs
// the developer keys and UpdateFrame, which runs FrameStep (the frame cap,
// the editor pump, the renderer start, the frame time, the engine's scripts,
// the active scene's update, removal and switch, event delivery, the
// render and the end of the frame's debug lines).
//
// What always holds:
// - one engine at a time: GetGameEngine makes it on first use, and
//   ReleaseGameEngine resets it, removes the editor link and the service
//   object and queues it for deletion;
// - scenes are listed under distinct names (exact comparison); the active
//   scene, the pending removal and the pending switch are either null or a
//   scene that is not deleted before the end of the frame;
// - the engine is a collector root: it marks and rebases the values and
//   lists of its scriptable base, every pad, the settings dictionary and
//   the posted save value, and drops an ending process from them; the time
//   function and the load callback are roots of their own;
// - everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"

class ABSTRACT_SCENE;
class MOUSE;
class QZ_LOG;
class SOUND_CHANEL;

class GAME_ENGINE : public SCRIPTABLE, public GAME_SERVICES, public SCENE_HOST {
public:
    // One frame of game time at the fixed rate; the frame cap waits until
    // the frame timer reports this much.
    static constexpr float kFrameLength = 0.033333335f;
    static constexpr float kFramesPerSecond = 30.0f;

    GAME_ENGINE();
    ~GAME_ENGINE() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "GameEngine"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    // SCRIPTABLE
    void DeleteLater() override;
    void DumpProfile(IO* io) override;
    void ResetProfile() override;
    void UpdateFrame() override;
    void End() override;
    void Reset() override;
    float GetFrameTime() override;
    SCRIPT* LoadScript(const STRING& name) override;
    virtual GAME_ENGINE* GetInstance();

    // One pass of the main loop; false when the editor's window changed
    // (the main loop then rebuilds the engine).
    bool Tick();
    // One frame; false only when a renderer start failed.
    bool FrameStep();
    // Renders the active scene now (progress shown by long computations).
    void RenderActiveScene() override;
    bool RendersActiveScene() const override;
    // Writes the save posted by `_PostSaveData`.
    void WritePostedSave();

    // The first script, loaded into the engine's own process.
    SCRIPT* LoadMainScript(const char* fileName);

    ABSTRACT_SCENE* FindScene(const STRING& name) override;
    bool AddScene(ABSTRACT_SCENE* scene) override;
    void RemoveScene(const STRING& name) override;
    const std::vector<ABSTRACT_SCENE*>& GetScenes() const override { return scenes; }
    bool TakeSceneDeletion(ABSTRACT_SCENE* scene) override;
    const STRING& GetSceneFormat() const override { return sceneFormat; }
    void RegisterEngineNatives(NATIVE_FUNCTION_ARRAY& natives) override { RegisterNatives(natives); }
    uint32_t GetPadCount() const override { return uint32_t(pads.size()); }
    void RequestQuit() override { quitRequested = 1; }
    void* GetRenderWindow() const override { return renderWindow; }
    float GetRenderTime() const override { return renderStats.renderTime; }
    void ClearScenes();
    ABSTRACT_SCENE* GetActiveScene() const override { return activeScene; }
    qzcLines* GetActiveDebugLines() override;
    // The scene made active at the end of the current frame.
    void SetPendingSwitch(ABSTRACT_SCENE* scene) { pendingSwitch = scene; }

    // Pads are "PadControl" objects of the arena: the controllers' first,
    // the keyboard's last.
    NATIVE_OBJECT* NextPad(NATIVE_OBJECT* pad) override;
    NATIVE_OBJECT* GetPad(uint32_t index) override;
    MOUSE* NextMouse(MOUSE* mouse);
    MOUSE* GetMouse(uint32_t index) override;

    qzcTimer* GetFrameTimer() const override { return frameTimer; }
    bool IsQuitRequested() const { return quitRequested != 0; }
    void SetWindowIconId(uint32_t id) { windowIconId = id; }

    // Starts the renderer of `rendererKind` with the settings (renderer_start.cpp).
    bool StartRenderer(qzsGfxInfo& info);
    // Engine scene files and bitmaps, through the program's archives and
    // files, with load progress (engine_files.cpp).
    qzcReference* LoadEngineFile(const char* path) override;
    bool LoadBitmapFile(const char* path, qzcBitmap* bitmap) override;

    // The editor link's pause callback.
    static void StopSimulating();

    QZ_LOG* logSink = nullptr;
    PROFILER renderProfiler;
    uint8_t quitRequested = 0;
    STRING saveFileName;
    SCRIPT_VALUE saveData;
    char windowTitle[256] = {};
    std::vector<ABSTRACT_SCENE*> scenes;
    ABSTRACT_SCENE* pendingRemoval = nullptr;
    ABSTRACT_SCENE* pendingSwitch = nullptr;
    qzsGfxStat renderStats{};
    std::vector<NATIVE_OBJECT*> pads;
    std::vector<MOUSE*> mice;
    qzcTimer* frameTimer = nullptr;
    qzcTimer* loadTimer = nullptr;
    ABSTRACT_SCENE* activeScene = nullptr;
    void* renderWindow = nullptr;
    uint8_t constantTime = 1;
    uint8_t softwareVertexFlag = 0;
    uint8_t renderOn = 1;
    uint8_t simulateOn = 1;
    uint32_t windowIconId = 0;
    NATIVE_OBJECT* settings = nullptr;  // a "Dictionnary"
    int32_t rendererKind = 0;
    SOUND_CHANEL* musicSound = nullptr;
    FIRST_REFERENCE_DATA timeFunction;
    STRING sceneFormat;
    FIRST_REFERENCE_DATA loadCallback;
    qzsRect viewRect{};
    // Renderer options set before a renderer exists, handed to it when it
    // starts.
    std::vector<std::string> rendererOptions;
    // A stop request seen while a load ran: the next frame ends the game.
    uint8_t stopPending = 0;
};

// The singleton, made on first use.
GAME_ENGINE* GetGameEngine();
// The singleton when one exists, else null (never makes one).
GAME_ENGINE* GetExistingGameEngine();
void ReleaseGameEngine();

extern CLASS_REGISTRATION GameEngineRegistration;

// The engine's time ratio of the current frame (the frame time itself is
// the script system's global frame time).
extern float GameTimeRatio;
// Set by `_PurgeTextures`: the renderer purges its textures again after
// the next render.
extern uint8_t PurgeRequested;
