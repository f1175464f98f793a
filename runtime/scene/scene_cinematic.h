// SCENE_CINEMATIC: the cinematic scene, script class "SceneCinematic". It
// plays one engine scene file of the data root's "/EXTDataCinematic/"
// folder frame by frame from the file's first clock, through the file's
// cameras, with the scene's interfaces drawn over it and its video players
// beside it. It has no characters, objects, level, physics or listeners.
// Its scripts drive it through the "SceneCinematic" table
// (scene_cinematic_table.cpp); the game engine runs its per-frame update
// while it is the active scene.
//
// What always holds:
// - the cinematic in play, when there is one, is the engine scene itself
//   (held by the engine scene's counted reference) and has a first clock;
//   its first and end frames are the clock's range truncated to integers;
// - camera 0 is the engine scene's only camera unless a script made
//   another one active; the camera and node lists hold counted references;
// - a file that does not load leaves the scene as it was (engine scene,
//   cameras, nodes and the cinematic in play), after "CAN'T LOAD !!!";
// - the sound holder lives in the object arena: the scene marks and
//   rebases it and passes an ending process on to it;
// - main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/scene/abstract_scene.h"

class SOUND_NATIVE_OBJECT;

class SCENE_CINEMATIC : public ABSTRACT_SCENE {
public:
    static constexpr const char* kClassName = "SceneCinematic";
    static constexpr const char* kRegistryName = "SCENE_CINEMATIC";
    static constexpr const char* kFolder = "/EXTDataCinematic/";
    // Nodes of that name are left out of the node list.
    static constexpr const char* kIgnoredNode = "static";

    SCENE_CINEMATIC();
    ~SCENE_CINEMATIC() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return kClassName; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;
    // A cinematic scene is not saved: the message, then false.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;

    // SCRIPTABLE
    void DumpProfile(IO*) override {}
    // The per-frame update: mice, the clock, scripts, interfaces, videos.
    void UpdateFrame() override;

    // ABSTRACT_SCENE
    bool IsPlayable() override { return false; }
    void Clear() override;

    void SetName(const STRING& name) { m_name.Assign(name); }

    // Loads the file of the data root's cinematic folder (the name is a
    // data name already) and puts it in play, paused at frame 0. False
    // when it does not load ("CAN'T LOAD !!!"; nothing changes).
    bool LoadCinematic(const std::string& name);
    // The clock's frame, kept inside [first frame, end frame - 1]; nothing
    // without a cinematic in play.
    void SetFrame(float frame);
    // The listed node of that exact name; null for "static" and when none.
    qzcNode* FindNode(const char* name) const;
    // The camera node of that name becomes the engine scene's only
    // camera; false with "Node doesn't exist!!! <name>" when no listed node
    // has the name, or "Node isn't a camera!!! <name>" for another node.
    bool SetActiveCamera(const char* name);

    qzcScene* GetCinematic() const { return cinematic; }
    qzcClock* GetClock() const;
    SOUND_NATIVE_OBJECT* GetSounds() const { return sounds; }

    qzcScene* cinematic = nullptr;
    // The clock's range ends, truncated toward zero.
    int32_t firstFrame = 0;
    int32_t endFrame = 0;
    uint8_t loop = 0;
    uint8_t paused = 1;
    qztPtrArray<qzcNode> cameras;
    qztPtrArray<qzcNode> nodes;

private:
    // Camera 0 alone in the engine scene's camera list.
    void ShowFirstCamera();

    SOUND_NATIVE_OBJECT* sounds = nullptr;
};

// "SCENE_CINEMATIC": the factory makes a SCENE_CINEMATIC.
extern CLASS_REGISTRATION SceneCinematicRegistration;
// The "SceneCinematic" native table, bound to each cinematic scene.
extern const NATIVE_ROW SceneCinematicNatives[];
