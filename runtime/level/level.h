// LEVEL: the static world of one playable scene, script class "Level". It
// holds the engine nodes of the level mesh files its script loads (one
// MESH_RECORD per file), the registry of their named nodes, the nodes named
// "static" that feed the scene's physics world, the nodes its script
// changed, and the background taken from its last mesh file. It runs its
// own script process and is reached through the "Level" native table.
//
// What always holds:
// - a scene owns at most one level (SCENE::SetLevel) and runs its update
//   inside its own; the level's scene pointer is not counted, and a level
//   made without a scene refuses every native that needs one;
// - every node list holds one engine reference per element; the registry
//   keeps the first node of each name (byte-exact), a node sits in it once;
// - the level is a heap object and a collector root; it is deleted only
//   between frames (DeleteLater clears it at once and queues it);
// - main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/level/free_level_camera.h"
#include "runtime/level/level_animations.h"
#include "runtime/level/scene_level_members.h"
#include "runtime/navigation/path_finding_level.h"

class NODE_MODIFIER;
class NODE_NAME_INDEX;
class LEVEL_SCENE;
class PATH_FINDING;
class SOUND_NATIVE_OBJECT;
class PLACEMENT_POINT;
class ZONE;
class PATH;
class TIMELINE;
class PATHWAY;
struct qzsAABB;

// One loaded mesh file: its engine scene (named with the name it was
// loaded with) and the nodes it registered.
struct MESH_RECORD {
    qztPtr<qzcScene> scene;
    qztPtrArray<qzcNode> nodes;
};

class LEVEL : public SCENE_LEVEL, public PATH_FINDING_LEVEL {
public:
    // The level's named nodes are kept by exact name in this many bytes at
    // most (a longer name is refused, not cut).
    static constexpr uint32_t kMaxNameBytes = 1023;

    explicit LEVEL(LEVEL_SCENE* scene);
    // The registration's constructor (a level re-created by a save load):
    // the scene is the game engine's active scene when that is a playable
    // scene, else none.
    LEVEL();
    ~LEVEL() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Its script uses its scene's tables too.
    SCRIPTABLE* TablesOwner() const override;
    const char* GetClassName() const override { return "Level"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    // The collector's walks also reach the level's node modifier, path
    // finder, sound holder and items (level_parts.cpp).
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;

    // SCRIPTABLE
    SCRIPT* LoadScript(const STRING& name) override;
    // Queues the level, then clears it.
    void DeleteLater() override;
    // The per-frame update, run by the scene; while F11 is held it writes
    // the lights of the level and of the scene to the debugger output.
    void UpdateFrame() override;
    // "Scene Light : <name>" for every light under the node, depth first.
    static void DumpSceneLights(qzcBaseNode* node);
    void Reset() override;

    // SCENE_LEVEL
    void CollectZoneEntities(PHYSIC_OBJECT* body) override;
    CAMERA_I* GetFreeCamera() override { return &freeCamera; }

    // Removes every mesh, static node, record, changed and scratch node the
    // level holds (the scene's `_ResetLevel`); the background stays.
    void Clear();

    LEVEL_SCENE* GetScene() const { return scene; }
    // PATH_FINDING_LEVEL (level.cpp)
    PROCESS_ID* GetLevelProcess() const override { return GetProcess(); }
    NAVIGATION_SCENE* GetNavigationScene() const override;

    // Picking (level_picking.cpp). The segment of the window position (x, y
    // in 0..1, y down) through the scene's camera 0, near to far plane;
    // false without a scene or camera 0.
    bool PickSegment(float x, float y, qzsPoint3f& start, qzsPoint3f& end) const;
    // A sphere of the radius at start swept by delta through the scene's
    // physics world, zones not tested: on a hit, true and the distance
    // travelled; false on a miss or without a physics world.
    bool SweepPick(const qzsPoint3f& start, const qzsPoint3f& delta, float radius, float& distance) const;
    // Where a sphere of radius 1 swept along the pick segment first meets
    // the physics world; false when it meets nothing.
    bool PickPoint(float x, float y, qzsPoint3f& point) const;
    // The nearest zone with its material flag set that the segment origin
    // + t delta (t in 0..1) enters, with its distance along the segment;
    // null when none.
    ZONE* RayCastZones(const qzsPoint3f& origin, const qzsPoint3f& delta, float& distance) const;
    // The pick of PickPoint with a sphere of that radius.
    bool PickSphere(float x, float y, float radius, qzsPoint3f& point) const;
    // What the physics world's last query hit: a copy of the hit zone's
    // user value, the name of the hit material of a static level object,
    // or false.
    void GetLastHitName(SCRIPT_VALUE& out) const override;
    // The material of the static level object whose collision mesh the
    // world's last query hit, at the hit id's place in its list; or null.
    qzcMaterial* LastHitMaterial() const;

    // Edit-mode picking and zone dragging for the editor
    // (level_edit_picking.cpp). Answers go to the editor link as the point
    // in "%f %f %f" or as "NONE"; a position outside every viewport, or a
    // scene without camera 0, answers "NONE". The zone operations find the
    // zone by FindZone and, on a missing zone, fail.
    void SendPickedPointToEditor(float x, float y) const;
    void SendPickedSphereToEditor(float x, float y, float radius) const;
    // The point of the pick segment as far from its start as the point is.
    void GetPointFromPoint(float x, float y, const qzsPoint3f& point) const;
    // Where the screen ray meets the zone's plane inside a place where the
    // zone could take a new point; a zone without a plane answers as
    // SendPickedPointToEditor. False (no message) for a missing zone.
    bool SendZonePointToEditor(const STRING& name, float x, float y) const;
    // A hit of the screen ray on the zone's volume starts a drag; a miss
    // ends any drag.
    bool ZoneMouse(const STRING& name, float x, float y);
    // While dragging, the zone follows the screen position at the distance
    // it was grabbed at; otherwise nothing.
    bool MoveZone(const STRING& name, float x, float y);
    // The drag: the grabbed point and its fraction of the screen ray. Not
    // saved.
    qzsPoint3f dragPoint{0.0f, 0.0f, 0.0f};
    float dragDistance = 0.0f;
    bool dragging = false;

    // Zone hit ids: a new zone takes the next id with kZoneHitBit set (the
    // zone's position while nothing was deleted); after a load the counter
    // continues above the highest id (level_parts.cpp).
    static constexpr uint32_t kZoneHitBit = 0x40000000u;
    void AssignZoneHitId(ZONE* zone);
    // A loaded zone's id: the counter moves above it.
    void NoteZoneHitId(const ZONE* zone);
    // The zone of that hit id, or null.
    ZONE* FindZoneByHitId(uint32_t id) const;

    // Meshes and nodes (level_meshes.cpp). SetMesh: false when the file
    // cannot be loaded (the level is left empty, the file named in the log).
    bool SetMesh(const STRING& name);
    void SetLocalMesh(const STRING& path);
    bool AddMesh(const STRING& name);
    bool RemoveMesh(const STRING& name);
    // Whether the file of the record was loaded under that name: `_SetMesh`
    // names a file's scene in UTF-8, `_AddMesh` in 8-bit text, so both
    // forms are compared.
    static bool IsRecordNamed(const MESH_RECORD& record, const STRING& name);
    void SetMap(const STRING& name);
    void BuildStaticCollision();
    qzcNode* FindMesh(const char* name) const;
    qzcNode* FindMesh(const STRING& name) const;
    bool OwnsMesh(qzcNode* node) const { return registry.find(node) >= 0; }
    bool Link(const STRING& node, const STRING& parent);
    bool Unlink(const STRING& name);
    // The scene's engine scene renders through that camera node only
    // (level_cameras.cpp).
    bool SetCameraActive(const STRING& name);
    void SetHierarchicalNodeVisible(qzcNode* node, bool on);
    void RecordChanged(qzcNode* node);
    // Forgets the node everywhere the level holds it (`_RemoveNode`).
    void ForgetNode(qzcNode* node);
    void GetBoundingBox(qzsAABB& box) const;
    // The first static node, or null.
    qzcNode* FirstStatic() const { return staticNodes.size() ? staticNodes[0] : nullptr; }
    // Registers one node of a walk (the answer always continues the walk).
    void RegisterMeshNode(qzcBaseNode* node, MESH_RECORD* record);
    void MergeNodeTree(qzcNode* parent, qzcNode* node, MESH_RECORD* record);

    LEVEL_SCENE* scene = nullptr;
    qztPtrArray<qzcNode> staticNodes;
    qztPtrArray<qzcNode> meshes;
    std::vector<MESH_RECORD*> records;
    qztPtr<qzcReference> background;
    qztPtrArray<qzcNode> changedNodes;
    qztPtrArray<qzcNode> scratchNodes;
    // The registry of named nodes, in registration order; lent to the
    // level's node modifier, which its script reaches by `_GetNodeModifier`.
    qztPtrArray<qzcNode> registry;
    // An arena object, null when the arena was full at construction.
    NODE_MODIFIER* nodeModifier = nullptr;
    int32_t currentZone = -1;
    int32_t cameraCursor = -1;
    // Arena objects the level keeps alive through its marking (none when
    // the arena had no room for them).
    PATH_FINDING* pathFinder = nullptr;
    // The item of that name, or none (level_parts.cpp): the first in list
    // order whose name is exactly the name; a zone is found by its name
    // with the letters a to z folded (level_zones.cpp).
    ZONE* FindZone(const STRING& name) const override;
    PATH* FindPath(const STRING& name) const override;
    PLACEMENT_POINT* FindPlacementPoint(const STRING& name) const;
    TIMELINE* FindTimeline(const STRING& name) const;
    // The timeline's position in the list, or -1.
    int32_t FindTimelineIndex(const STRING& name) const;
    PATHWAY* FindPathway(const STRING& name) const;
    SOUND_NATIVE_OBJECT* soundObject = nullptr;
    std::vector<PLACEMENT_POINT*> placementPoints;
    std::vector<ZONE*> zones;
    std::vector<PATH*> paths;
    std::vector<TIMELINE*> timelines;
    std::vector<PATHWAY*> pathways;
    // ---- Zones and placement points (level_zones.cpp,
    // level_placement_points.cpp). Every operation on a named item prints
    // its message and answers false when the name finds nothing.
    //
    // -1, 0 or 1: the names' units in order with a to z read as A to Z; a
    // name that is a prefix of the other sorts first.
    static int CompareNamesNoCase(const STRING& a, const STRING& b);
    // A zone of that name unless FindZone finds one (then a warning).
    void NewZone(const STRING& name);
    // By the exact name: the zone leaves the path finder, the physics
    // world, the displayable registry and the list.
    bool DeleteZone(const STRING& name);
    bool AddZonePoint(const STRING& name, const qzsPoint3f& point);
    bool RemoveZonePoint(const STRING& name, const qzsPoint3f& point);
    // Never below ZONE::kMinDepth (a value that is not a number too).
    bool SetZoneDepth(const STRING& name, float depth);
    bool SendZoneToEditor(const STRING& name);
    // About the zone's centre, yaw and pitch as given.
    bool RotateZone(const STRING& name, float yaw, float pitch);
    bool SetZoneActive(const STRING& name, bool on);
    bool SetZoneCollideAllFaces(const STRING& name, bool allFaces, bool flip);
    // The free camera looks down on the zone, or from its side.
    bool CameraOnZone(const STRING& name, bool side);
    // The free camera looks down on the point from 100 above it.
    void LookDownOn(const qzsPoint3f& point);
    // The zone list changed otherwise than by NewZone (a deletion, a
    // clearing, a load): the copy is let go and the next zone lookup sorts
    // it again.
    void ZonesChanged() const
    {
        zonesByName.clear();
        zonesNamedSince.clear();
        zonesByNameStale = true;
    }

    // A point of that name unless one exists (then a warning).
    void NewPlacementPoint(const STRING& name, const qzsPoint3f& at);
    bool SetPlacementPointPosition(const STRING& name, const qzsPoint3f& at);
    bool SetPlacementPointOrientation(const STRING& name, float degrees);
    bool DeletePlacementPoint(const STRING& name);
    // The result becomes the list [x y z].
    bool GetPlacementPointPosition(const STRING& name, SCRIPT_VALUE& result);
    bool CameraOnPlacementPoint(const STRING& name);
    // The next point flagged as a spawn point from the spawn cursor on,
    // cyclically; null when none is (a cursor past the end starts at 0).
    PLACEMENT_POINT* NextSpawnPoint();

    uint32_t spawnCursor = 0;
    // The zones sorted by CompareNamesNoCase for FindZone, rebuilt at the
    // first lookup after a change (stale, or zones appended since, whose
    // folded names NewZone keeps to refuse a second one without sorting).
    mutable std::vector<ZONE*> zonesByName;
    mutable bool zonesByNameStale = true;
    mutable std::unordered_set<std::u16string> zonesNamedSince;
    // Set while the zone update runs the callbacks of a zone that one of
    // them deleted (`currentZone` then names the zone before it).
    bool currentZoneGone = false;
    // The hit id the next zone takes, without kZoneHitBit.
    uint32_t nextZoneHitId = 0;
    // The material the material natives work on, or none.
    qztPtr<qzcMaterial> selectedMaterial;
    FREE_LEVEL_CAMERA freeCamera;

    // Animations (level_animations.cpp): the registered animation files by
    // index (name, fold flag, on-frame function, engine scene loaded on
    // first use), the plays the level's update advances, and the animated
    // textures driven by an animation's clock. Clear keeps the
    // registrations and drops the loaded files and the plays.
    static constexpr uint32_t kMaxAnimationNameBytes = 259;
    // Registers the file of the data root's animation folder when it
    // exists: its index, or -1 (nothing registered).
    int32_t LoadAnimation(const std::string& name, bool fold);
    int32_t GetAnimationCount() const { return int32_t(animationNames.size()); }
    // The loaded scene at the index, or null (out of range or not loaded).
    qzcScene* GetAnimation(int32_t index) const;
    // The scene at the index, loaded and kept on first use; null when the
    // file cannot be loaded.
    qzcScene* LoadedAnimation(int32_t index);
    // The file of the index loaded anew (not kept), named; null on failure.
    qzcScene* LoadAnimationFile(int32_t index);
    bool PlayAnimation(int32_t index, qzcNode* node, bool reverse, bool loop, bool restart);
    bool PlayAnimationOnNode(qzcNode* source, qzcNode* target, int32_t index, bool reverse, bool loop, bool restart);
    bool PlayLevelAnimation(bool reverse, bool loop, bool restart);
    bool PlayAnimationFrameToFrame(qzcNode* node, int32_t index, uint32_t from, uint32_t to, bool loop);
    bool StopAnimation(int32_t index);
    // Every play goes, first to last, its animation taken off its node.
    void StopAllAnimations();
    bool SetAnimationPaused(int32_t index, bool paused);
    // The first play of the scene, or null.
    ANIMATION_PLAY* FirstPlayOf(const qzcScene* animation);
    int32_t AddAnimatedTextureLink(qzcTextureAnimated* texture, qzcScene* animation);
    // Appends the node unless present, then each child's tree in order.
    static void RecordChangedTree(qzcNode* node, qztPtrArray<qzcNode>& list);
    // One frame of every play (the update's animation step).
    void StepAnimationPlays();
    // Every play forgotten without touching its node.
    void DropAnimationPlays() { animationPlays.clear(); }
    // The plays and the loaded files go, the registrations stay (a later
    // play loads the file again); the scene's characters learn that the
    // level animations they took as external ones are stale.
    void DropLoadedAnimations();
    // The plays on the node go, its animation taken off it.
    void DropAnimationPlaysOn(qzcNode* node);
    std::vector<ANIMATION_PLAY> animationPlays;
    std::vector<qztPtr<qzcScene>> animations;
    std::vector<std::string> animationNames;
    std::vector<uint8_t> animationFolds;
    // One value per animation: its on-frame function or unset; marked and
    // rebased with the level.
    LIST animationFunctions;
    std::vector<ANIMATED_TEXTURE_LINK> animatedTextureLinks;

    // ---- Save stream (level_save.cpp, level_texture_links.cpp). The level
    // in an object-graph save: its scripted part, the names of the mesh and
    // animation files it loaded, its plays, items (object references), node
    // tree, user matrices, free camera and animated texture links. A load
    // re-opens the files from the data folders and fails, with a message,
    // at the first failed read, unknown tag, index outside its array, name
    // outside the data folders or reference of the wrong class; what it read
    // before stays in the level.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // One play record: 'DAT_', animation and node names ("____NULL____"
    // for none), slot, previous frame, start, current frame, end (floats and
    // integers interleaved), reverse, loop, finished, paused, 'END_'.
    bool SaveAnimationPlay(const ANIMATION_PLAY& play, IO& io) const;
    // The play's animation must be one of the level's animations (or, for
    // a play without a node, the level's first mesh file).
    bool LoadAnimationPlay(ANIMATION_PLAY& play, IO& io);
    // The texture follows the animation's first clock, its renderer data
    // opened again, and the link is kept.
    void LinkAnimatedTexture(qzcTextureAnimated* texture, qzcScene* animation);
    // A texture link read while no renderer runs: kept by name and made
    // when a renderer starts (MakePendingTextureLinks), saved meanwhile.
    struct PENDING_TEXTURE_LINK {
        std::string texture;
        int32_t animation = -1;
    };
    std::vector<PENDING_TEXTURE_LINK> pendingTextureLinks;
    void AddTextureLinkByName(const std::string& texture, int32_t animation);
    // Every level's pending links made against the renderer that just
    // started (a link whose texture is missing or not animated is dropped).
    static void MakePendingTextureLinks();
    // This level's pending links whose texture the renderer holds now.
    void MakeOwnPendingTextureLinks();
    // The level leaves the levels waiting for a renderer (its destruction).
    void ForgetPendingTextureLinks();

private:
    // Takes out the plays of the scene, and with `node` the plays on it too,
    // each animation taken off its node.
    void RemovePlays(const qzcScene* animation, const qzcNode* node);
    void RemovePlayAt(size_t index);
    // The play goes on the node (none accepted: the engine only logs it),
    // the node's tree recorded as changed, and joins the plays.
    void AppendPlay(ANIMATION_PLAY& play, qzcNode* node);
    // The common start of a play by index: the scene, or null after the
    // message (with its line break or not) or a failed load.
    qzcScene* StartPlay(int32_t index, bool lineBreak);

    // For the length of one load the registry is indexed by name: FindMesh
    // and the registration of the file's nodes go through the index.
    class INDEXED_LOAD;
    NODE_NAME_INDEX* loadIndex = nullptr;
    // Appends the node to the registry (and to the index of a load).
    void Enlist(qzcNode* node);
    bool IsEnlisted(qzcNode* node) const;

    // The F11 developer output: the node modifier's lights by name, then
    // the scene's lights.
    void DumpLights();
    // The node modifier's part of construction, reset and destruction
    // (level_node_modifier.cpp).
    void CreateNodeModifier();
    void ResetNodeModifier();
    void ReleaseNodeModifier();
    // The path finder and the sound holder of a new level (level_parts.cpp).
    void MakeParts();
    // Appends the sound holder's, the path finder's and the item classes'
    // descriptors.
    void RegisterParts(NATIVE_FUNCTION_ARRAY& natives);
    // Takes the items out of the displayable registry and the physics
    // world and forgets them, and clears the path finder's zones.
    void ClearItems();
    // The sound holder's sounds stop and go.
    void ClearSounds();
    void DeleteRecords();
    void UnlinkMeshes();
    void UnlinkStatics();
    // Loads a level file by full path through the game engine; null when
    // it cannot be loaded or is not an engine scene.
    qzcScene* LoadFile(const char* path);
    // A new record of the loaded file, named.
    MESH_RECORD* AppendRecord(qzcScene* loaded, const char* name);
    // Registers the file's nodes, takes its top nodes as mesh nodes and
    // links every mesh node under the scene's engine scene.
    void AdoptTopNodes(qzcScene* loaded, MESH_RECORD* record);
    // Merges the node's children into the registered node, then drops it.
    void MergeChildren(qzcNode* existing, qzcNode* node, MESH_RECORD* record);
};

extern CLASS_REGISTRATION LevelRegistration;
// The first material of that exact name in the material lists of the
// drawable objects of the list, in list order; null when none.
qzcMaterial* FindMaterialInObjects(const char* name, const qztPtrArray<qzcNode>& nodes);
// The "Level" native table.
extern const NATIVE_ROW LevelNatives[];
