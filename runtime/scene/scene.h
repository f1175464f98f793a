// SCENE: the playable scene, script class "Scene". It holds the characters
// (at most 256), the interactive objects, the sound effect objects, the
// dialogues, the interfaces, one level, the engine cameras it renders
// through (camera 0 is made with the scene), the textures it made, a
// reverb, the video players and one physics world, and runs them all in
// its per-frame update (scene_update.cpp) in a fixed order: mice, start
// events, the scene's own scripts; unless frozen the characters, the
// level, the sound effect objects and the interactive objects; always the
// interfaces and dialogues; unless frozen (and with a frame time above 0)
// the physics step, the zone collection and the object intersections; the
// cameras, the two sound listeners, a background scene and the videos.
//
// What always holds:
// - the scene owns the members of its lists in that Clear ends them and
//   queues them for deletion (SCRIPTABLE::DeleteLater); the deletion runs
//   between frames, before the scene's own when the scene goes too (its
//   members are queued first), so a list walk never meets a deleted member;
// - engine objects (the engine and interface scenes, cameras, textures,
//   debug lines) are held by counted references;
// - the scene is a collector root: besides its scripted part it marks and
//   rebases the reverb and the three start-event objects and passes an
//   ending process on to the event objects;
// - the physics world exists from construction to destruction;
// - everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/level/level_scene.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/scene/scene_members.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/sound/script/sound_scene.h"

class CAMERA_I;
class EVENT_OBJECT;
class PAD;
class PATH;
class PHYSIC;
class PLACEMENT_POINT;
class PLAYER;
class TIMELINE;

class SCENE : public ABSTRACT_SCENE, public LEVEL_SCENE, public SOUND_SCENE {
public:
    static constexpr uint32_t kMaxCharacters = 256;
    // The scene kinds (the game engine's scene-format setting).
    static constexpr const char* kDefaultKind = "Default";
    static constexpr const char* kTorvaloKind = "Torvalo";
    // A pad's Start button (button 15) fires the pad-start event above this.
    static constexpr float kStartThreshold = 0.1f;
    // Cameras 0 and 1 place the sound output's first two listeners.
    static constexpr int32_t kSoundListeners = 2;

    // An event fired by the update: a numbered event (id, -1 for none) and
    // an event object (null for none); the natives set one or the other.
    struct START_EVENT {
        int32_t id = -1;
        EVENT_OBJECT* object = nullptr;
    };

    SCENE();
    ~SCENE() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    const char* GetClassName() const override { return "Scene"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;

    // SCRIPTABLE
    // The scripted part's report, then the "Collide : " line; both records
    // start again at zero.
    void DumpProfile(IO* io) override;
    void ResetProfile() override;
    // The per-frame update.
    void UpdateFrame() override;
    // Ends the scene, then every character, interactive object, interface,
    // dialogue and sound effect object, then the level.
    void End() override;

    // ABSTRACT_SCENE
    bool IsPlayable() override { return true; }
    void Clear() override;
    bool IsFrozen() override { return frozen != 0; }

    // LEVEL_SCENE (the rest is marked where it stands below; the scene's own
    // native list is NATIVE_OBJECT's above).
    SCRIPTABLE* AsScriptable() override { return this; }
    bool RunSceneRow(LEVEL_SCENE_ROW row, SCRIPT_VALUE* arguments, VM_THREAD* thread) override;
    qzcScene* GetEngineScene() const override { return ABSTRACT_SCENE::GetEngineScene(); }
    TEXTURE_PICK PickTexture(qzcNode* node, const qzsPoint3f& origin, const qzsPoint3f& direction, bool couldBeHidden,
                             PICK_OCCLUDERS occluders, TEXTURE_PICK_HIT& out) override;
    LEVEL_CHARACTER* FindLevelCharacter(PROCESS_ID* process) const override;
    void MarkCharacterAnimationsStale() override;

    // SOUND_SCENE
    bool AdoptSoundEffect(SCRIPTABLE* effect) override;
    void AppendSceneClasses(NATIVE_FUNCTION_ARRAY& natives) override;

    // NAVIGATION_SCENE (its physics world below)
    qzcScene* GetItemsEngineScene() const override { return ABSTRACT_SCENE::GetEngineScene(); }
    PROCESS_ID* GetSceneProcess() const override { return GetProcess(); }
    bool IsActiveScene() const override;
    PATH_CHARACTER* FindPathCharacter(PROCESS_ID* process) const override;

    void SetName(const STRING& name);
    // Freezing stops the characters, the level, the sound effect objects,
    // the interactive objects and the physics; scripts, interfaces,
    // dialogues, cameras, listeners and videos go on, and the game engine
    // draws only the interface scene.
    void SetFrozen(bool on) { frozen = on ? 1 : 0; }
    // The reset of `_RemoveAll`: as Clear, but the scene stays frozen or not,
    // keeps its sound effect objects and leaves the engine scene's nodes.
    void RemoveAll();

    // Members. A character joins unless the scene holds 256 already.
    bool AddPlayer(SCENE_CHARACTER* character);
    // By process (compared by identity), first in list order; null when none.
    SCENE_CHARACTER* FindPlayer(PROCESS_ID* process) const;
    SCENE_OBJECT* FindObject(PROCESS_ID* process) const override;
    bool IsPlayerExist(PROCESS_ID* process) const override { return FindPlayer(process) != nullptr; }
    bool IsObjectExist(PROCESS_ID* process) const override { return FindObject(process) != nullptr; }
    SCENE_LEVEL* GetLevel() const { return level; }

    // Characters (scene_characters.cpp). A new character owned by this
    // scene with the present flag, listed; null when the scene holds 256.
    PLAYER* CreatePlayer(bool present);
    // The pad of the character with that process; null when there is none
    // or its control is private.
    PAD* GetPlayerPad(PROCESS_ID* process) const override;
    // The level's timeline of that exact name; null without a level.
    TIMELINE* FindTimeline(const STRING& name) const;
    // The level's path of that exact name; null without a level.
    PATH* FindPath(const STRING& name) const;
    // Member positions and links: the first character with that process
    // takes the timeline name, on itself and on all its camera presets, and
    // its follow camera is placed at once; nothing when there is none.
    void AttachTimelineToCamera(const STRING& name, PROCESS_ID* process);
    // The cylinder test of `_SendEventOnCylCollide`: every other character
    // taking part whose cylinder the character's meets gets the event
    // queued with the parameter, the character's process as sender; the
    // character's secondary event, when set, is sent at once for each.
    bool SendCylinderCollisionEvents(PLAYER* character, uint32_t eventId, const SCRIPT_VALUE& parameter);
    // The level, if any, is queued for deletion and replaced (null: dropped).
    void SetLevel(SCENE_LEVEL* newLevel);

    // Placement points and spawning (scene_spawn.cpp). The character with
    // the process goes to the point's position and turns to its heading;
    // else the interactive object with the process goes to the position;
    // nothing when neither exists.
    void PlaceEntityAt(const PLACEMENT_POINT& point, PROCESS_ID* process) override;
    // The character stands 1 above the point's position, with its heading.
    static void StandOn(PLAYER& character, const qzsPoint3f& position, float heading);
    // The character goes to the level's next spawn point; every other
    // character strictly inside the radius around the point first gets the
    // event at once (parameter 0, the character's process as sender).
    // False after "No level" or "Placement point doesn't exist".
    bool SpawnPlayer(PLAYER& character, uint32_t eventId, float radius);

    // Cameras (scene_cameras.cpp).
    qzcCamera* GetCamera(int32_t index) const override;
    int32_t GetCameraCount() const { return cameras.size(); }
    // Every follow camera and the level's free camera that drives camera
    // `index` lets go of it, then the controller drives it; false for an
    // index outside the list.
    bool AssignCamera(int32_t index, CAMERA_I* controller);
    bool HasCameraController();
    // Appends to the scene's list (counted) and to the engine scene's
    // cameras unless already there; RemoveCamera takes the last occurrence
    // out of both.
    void AddCamera(qzcCamera* camera) override;
    void RemoveCamera(qzcCamera* camera) override;
    // Every camera after camera 0 leaves the engine scene, its parent node
    // and the list.
    void RemoveExtraCameras();
    // The engine scene is drawn through the scene's own cameras again:
    // emptied, then every camera of the list once, in order.
    void RestoreOwnCameras() override;
    // RestoreOwnCameras when the engine scene holds a camera the list does
    // not: a camera a level bound, which goes with the level.
    void DropForeignCameras();
    // The ray through the screen point (x, y in 0..1 of the render window,
    // y down) of the topmost viewport that holds it: origin on the near
    // plane, direction spanning near to far. False when no viewport holds
    // the point.
    bool ScreenPointToRay(float x, float y, qzsPoint3f& origin, qzsPoint3f& direction) const override;
    // The pick segment through (x, y in 0..1 of the whole window, y down)
    // of camera 0, whatever its viewport: from the near to the far plane.
    // False without a camera 0.
    bool CameraPickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const override;

    // Links the node under the engine scene.
    void AttachNode(qzcNode* node) override;

    // Views: pictures, textures, backgrounds and viewports (scene_views.cpp).
    // The level's free camera, then every character's follow camera, place
    // their cameras.
    void UpdateCameraControllers();
    // The per-frame update of every interface, the camera controllers, then
    // the engine scene's Update(0).
    void UpdateForPicture();
    // Preparing a picture: UpdateForPicture, then the engine scene's
    // PreRender: drawn by the renderer without a frame being presented.
    void PreparePicture();

    // Save games (scene_save.cpp): the scene's own state, its cameras and
    // render textures, its members by process reference, where their nodes
    // hang and which level meshes it renders through. Save is false when a
    // write failed or a character's node hangs where no load could find it
    // (after "!!!! hierachy pb !!!! can't save!!!!"). Load runs with this
    // scene as the loading scene and lists it in the game engine; null
    // after a message on any fault (the scene is then left unlisted).
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // Render textures and camera targets a load named while no renderer
    // ran: kept by name (and saved as such) until the renderer starts,
    // when MakePendingRenderTextures makes them.
    struct PENDING_TARGET {
        qztPtr<qzcCamera> camera;
        std::string texture;
    };
    std::vector<std::string> pendingRenderTextures;
    std::vector<PENDING_TARGET> pendingTargets;
    void MakePendingRenderTextures(qzcGfx& gfx);
    // The render target a save names for the camera: its texture's, else
    // the one kept for it; null for the screen.
    const char* RenderTargetName(qzcCamera* camera) const;

    PHYSIC* GetPhysic() const override { return physic; }
    // The frame's last collision stretch, after the physics step and the
    // zone collection: every character whose physics is on (outer) against
    // every interactive object, in list order, under the scene's
    // native-call mark.
    void TestObjectIntersections();

    // The scene's state.
    PROFILER collideProfiler;
    int64_t creationStamp = 0;
    float lastRayBase[3] = {0.0f, 0.0f, 0.0f};
    float lastRayPoint[3] = {0.0f, 0.0f, 0.0f};
    std::vector<SCRIPTABLE*> soundEffects;
    std::vector<SCENE_OBJECT*> objects;
    std::vector<SCENE_CHARACTER*> characters;
    std::vector<SCRIPTABLE*> dialogs;
    SCENE_LEVEL* level = nullptr;
    qztPtrArray<qzcCamera> cameras;
    qztPtrArray<qzcBaseTexture> textures;
    // The "Reverb" effect of the scene (an arena object), made with the
    // scene once the sound effects are part of the program; null until then.
    NATIVE_OBJECT* reverb = nullptr;
    PHYSIC* physic = nullptr;
    START_EVENT padStart;
    START_EVENT mouseStart;
    START_EVENT restore;
    uint8_t frozen = 0;

private:
    void MakeEngineScene();
    void UpdateStartEvents();
    void UpdateCollisions(float frameTime);
    void FeedSoundListeners();
    void AnimateBackground();
};

// Unlinks the node from its parent (nothing for null).
void UnlinkNode(qzcBaseNode* node);
// The scene whose load is re-creating its saved members; null outside a
// scene load. Set for the length of a load (LOADING_SCENE_SCOPE).
extern SCENE* LoadingScene;
struct LOADING_SCENE_SCOPE {
    explicit LOADING_SCENE_SCOPE(SCENE* scene) : previous(LoadingScene) { LoadingScene = scene; }
    ~LOADING_SCENE_SCOPE() { LoadingScene = previous; }
    LOADING_SCENE_SCOPE(const LOADING_SCENE_SCOPE&) = delete;
    LOADING_SCENE_SCOPE& operator=(const LOADING_SCENE_SCOPE&) = delete;
    SCENE* previous;
};
// The owner of a member re-created without one: the loading scene during
// a scene load, else the game engine's active scene when it is a playable
// scene (made by SceneRegistration), else null.
SCENE* SceneForOwnerless();
// The segment through (u, v in 0..1 of the camera's viewport, v down) from
// the camera's near plane to its far plane, in world space.
void CameraSegment(const qzcCamera& camera, float u, float v, qzsPoint3f& start, qzsPoint3f& end);
// Appends to `out` every drawable object under `node` (the node first, then
// its children in order, depth first), other than `skipped`, whose mesh is
// a stream mesh and whose bounding sphere, placed by the node's world
// matrix, the segment origin + t x delta meets at some t below 1.
void CollectObjectsOnSegment(qzcBaseNode* skipped, qzcBaseNode* node, const qzsPoint3f& origin,
                             const qzsPoint3f& delta, std::vector<qzcObject*>& out);

// "SCENE": the factory makes a SCENE.
extern CLASS_REGISTRATION SceneRegistration;
// The "Scene" native table, bound to each scene by its registration.
extern const NATIVE_ROW SceneNatives[];
