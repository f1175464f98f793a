// PLAYER: the scripted character of a playable scene, script class
// "Character" (class name "Player", registration "PLAYER"). It holds its
// own script process, a skin loaded from an engine scene file, animations
// blended through the engine's multi-animation blender, a pad, a physics
// body in the scene's world with its "PhysicObject" handle, a path, a sound
// holder, a follow camera with its presets, a node modifier that lists the
// skin's nodes, a collision cylinder and morph targets.
//
// Around the blender the character keeps an animation record per loaded
// animation (CHARACTER_ANIMATION), 32 blend slots (BLEND_SLOT) in three
// groups (static, previous, current) and node lists (NODE_LIST) that
// restrict an animation to a part of the body.
//
// What always holds:
// - every field starts at a defined value (those a script sets before use
//   start at 0);
// - the records and the blender's animations are added together, and a
//   record's `blenderIndex` stays valid while the records close their gaps
//   (the blender leaves an empty place for a removed animation);
// - no active blend slot names a missing record, and the active slots are
//   the leading ones: every walk stops at the first inactive slot;
// - `nodeBlends` has one entry per blender node whenever there is a
//   blender and a skin;
// - a character without a scene has no body and does no body work;
// - arena members (pad, path, physicObject, sounds, nodeModifier) live in
//   the collected arena and stay alive through the character's marking;
//   engine members are counted references;
// - main thread only; fields the collector reads change under the script
//   lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/level/level_character.h"
#include "runtime/scene/character/camera_player.h"
#include "runtime/navigation/path_character.h"
#include "runtime/scene/scene_members.h"

class LIST;
class NODE_MODIFIER;
class PAD;
class PATH;
class PHYSIC_OBJECT_WRAPPER;
class SCENE;
class SOUND_NATIVE_OBJECT;

// One loaded animation of a character.
struct CHARACTER_ANIMATION {
    static constexpr uint16_t kVelocityActive = 1u << 0;
    static constexpr uint16_t kFunctionActive = 1u << 1;
    static constexpr int32_t kOwn = -1;
    static constexpr int32_t kStale = -2;
    static constexpr uint32_t kNameSize = 256;

    // Root-motion velocity in units per second.
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float factor = 1.0f;
    float previousFrame = 0.0f;
    float currentFrame = 0.0f;
    uint16_t loopPoint = 0;
    uint16_t flags = kVelocityActive;
    int32_t blenderIndex = -1;
    // kOwn: the character's own; kStale: an external one whose level was
    // cleared; any other value: an external (level) animation.
    int32_t externalKey = kOwn;
    char name[kNameSize] = {};
    uint8_t folded = 0;
    uint8_t functionNotSaved = 1;
    SCRIPT_VALUE function;

    CHARACTER_ANIMATION() = default;
    // Records move (the record array closes its gaps); the function value
    // goes with its record.
    CHARACTER_ANIMATION(CHARACTER_ANIMATION&& other) noexcept { *this = std::move(other); }
    CHARACTER_ANIMATION& operator=(CHARACTER_ANIMATION&& other) noexcept;

    bool IsExternal() const { return externalKey != kOwn; }
    // The name, cut to fit with its closing NUL.
    void SetName(const char* text);
};

// One of the character's 32 blend slots.
struct BLEND_SLOT {
    uint8_t active = 0;
    uint8_t loop = 0;
    uint8_t animation = 0;  // index into the records
    int8_t nodeList = -1;   // index into the node lists, -1 the whole body
};

// A part of the body: blender node indices (-1 for a name the skin lacks)
// and the share those nodes take.
struct NODE_LIST {
    std::vector<int32_t> indices;
    float factor = 0.0f;
};

struct MORPH_FORM {
    std::vector<qzsPoint3f> points;
    float weight = 0.0f;
    std::vector<qzsPoint3f> secondPoints;
};

struct MORPH_SET {
    qztPtr<qzcNode> node;
    std::vector<uint32_t> indices;
    std::vector<MORPH_FORM> forms;
};

// The character's cylinder, tested by the scene.
struct COLLISION_CYLINDER {
    float height = 175.0f;
    float testHeightMin = 0.0f;
    float testHeightMax = 0.0f;
    float radius = 100.0f;
    float heightRatioMin = 0.0f;
    float heightRatioMax = 1.0f;
    float angle = 0.0f;          // radians
    float fov = 0.7853982f;      // a cosine
    float otherAngle = 0.0f;     // radians
    float otherFov = 0.7853982f; // a cosine
    float distance = 0.0f;
    uint8_t hasSecondaryEvent = 0;
    uint32_t secondaryEvent = 0;
    SCRIPT_VALUE collideEvent;
};

class PLAYER : public SCENE_CHARACTER, public LEVEL_CHARACTER, public PATH_CHARACTER {
public:
    static constexpr const char* kClassName = "Player";
    static constexpr const char* kTableName = "Character";
    static constexpr uint32_t kBlendSlots = 32;
    static constexpr uint32_t kMaxNodeLists = 127;
    static constexpr int32_t kNoLock = -1;
    static constexpr const char* kRootName = "_root_perso";
    static constexpr const char* kHeadName = "_head_perso";
    static constexpr const char* kUserAnimationName = "__USER__";
    static constexpr const char* kSkinFolder = "/EXTDataSkin/";
    static constexpr const char* kAnimationFolder = "/EXTDataAnimation/";
    // The ground sweep starts from this distance.
    static constexpr float kGroundProbe = 100000.0f;
    // The fade of the previous group counts frames of 1/30 s.
    static constexpr float kFadeFramesPerSecond = 30.0f;
    // Arguments of a script call from the update are pushed only while the
    // main thread's value stack holds fewer values than this.
    static constexpr uint32_t kStackLimit = 1024;
    // Shape type numbers of SetShapeByName.
    enum SHAPE_TYPE { kSphereTree = 0, kVehicle = 1, kBox = 2, kSphere = 3 };

    PLAYER(SCENE* owner, bool present);
    // The registration's constructor: present, in the scene being loaded,
    // else the game engine's active playable scene, else none.
    PLAYER();
    ~PLAYER() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Its script uses its scene's tables too.
    SCRIPTABLE* TablesOwner() const override;
    const char* GetClassName() const override { return kClassName; }
    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID* process) override;
    CLASS_REGISTRATION* GetClassRegistration() const override;

    // SCRIPTABLE
    SCRIPT* LoadScript(const STRING& name) override;
    void DeleteLater() override;
    void DumpProfile(IO* io) override;
    void ResetProfile() override;
    // The per-frame step (character_update.cpp).
    void UpdateFrame() override;
    void Reset() override;

    // SCENE_CHARACTER
    bool IsPhysicActive() const override { return isPhysicActive != 0; }
    PHYSIC_OBJECT* GetPhysicObject() const override { return body; }
    CAMERA_I* GetFollowCamera() override { return &camera; }
    bool IsPresent() const override { return isPresent != 0; }

    // Construction and lifetime (player.cpp).
    bool CreateBody();
    void ReleaseAll();
    SCENE* GetScene() const { return scene; }

    // Body and orientation (player_body.cpp). Without a body they do
    // nothing and answer the origin, the identity or 0.
    PHYSIC_OBJECT* GetBody() const override { return body; }
    qzsPoint3f& GetPosition(qzsPoint3f& out) const override;
    // PATH_CHARACTER (with GetBody and GetPosition above)
    PATH* GetOwnPath() const override { return path; }
    qzsPoint3f& GetCentre(qzsPoint3f& out) const;
    qzsMatrix3x4 GetBodyMatrix() const;
    float GetBodyHeading() const;
    void SetPosition(const qzsPoint3f& point);
    void SetOrientation(float degrees);
    void SetRoll(float degrees);
    void SetPitch(float degrees);
    void SetUserMatrixActive(bool on);
    // Whether the root node takes the body's matrix (true without a skin).
    // The save carries it in the character's reserved byte: 1 when the
    // root does not follow, so a stream of 0 there loads as it always did.
    bool RootFollowsBody() const;
    void SetPadIfShared(PAD* next);
    bool SetShapeByName(const SCRIPT_VALUE& type, const SCRIPT_VALUE& description);
    bool IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t) const;
    // Physics switch and queries (player_physics.cpp): the flag is stored,
    // then the body joins or leaves the scene's world (false without a
    // body); a body counts as in the world while the flag is set.
    bool SetPhysicActive(bool on);
    bool IsBodyInWorld() const { return body && isPhysicActive; }
    // (0, -1, 0) turned by the rotation of the body's transform / of the
    // skin root's world transform (false without a skin root).
    qzsPoint3f GetBodyForward() const;
    bool GetRootForward(qzsPoint3f& out) const;
    void SetCharacterName(const STRING& name) { characterName = name; }

    // Camera presets (with the follow camera).
    const CAMERA_DATAS& GetCameraPreset(int32_t index) const;
    CAMERA_DATAS* FindCameraPreset(uint32_t id);
    bool AddCameraPreset(uint32_t id, LIST* list, uint32_t order);
    void AttachTimeline(const STRING& name);

    // Nodes (player_nodes.cpp): names are looked up exactly; the
    // operations that report print why and answer false.
    qzcNode* FindNode(const char* name) const;
    // FindNode, printing "Node one doesn't exist!!!" when there is none.
    qzcNode* FindNodeReported(const char* name) const;
    bool LinkNodes(const char* one, const char* two);
    bool UnlinkNode(const char* name);
    bool UnlinkNodeObjects(const char* name);
    bool SetNodeFlag(const char* name, bool on);
    bool GetNodePosition(const char* name, SCRIPT_VALUE& out);
    bool GetNodePositionAndOppositeSpeed(const char* name, SCRIPT_VALUE& out);
    bool GetNodePositionOrientation(const char* name, SCRIPT_VALUE& out);
    bool GetNodeHeading(const char* name, SCRIPT_VALUE& out);
    bool ReplaceTexture(const char* oldName, const char* newName);
    bool CopyLinkObject(PROCESS_ID* object, const char* objectNode, const char* characterNode, bool unlink);

    // Skin and animation loading (character_skin_loading.cpp,
    // character_external_animations.cpp). Names are data names.
    bool LoadSkin(const char* name);
    bool LoadAnimation(const char* name, int32_t& index, bool fold);
    int32_t SetExternalAnimation(qzcScene* animation, bool fold, int32_t key) override;
    int32_t AddExternalAnimation(qzcScene* animation, bool fold, int32_t key) override;
    void MarkExternalAnimationsStale() override;
    bool CreateUserAnimation(int32_t& index);
    bool SetRotationKey(const qzsQuat& rotation, qzcNode* node, int32_t animation);
    bool CheckAnimation(const char* name, bool& folds);

    // Records, slots and node lists (character_animation.cpp).
    bool AddBlendSlot(int32_t animation, float weight, int32_t nodeList, bool loop);
    float ComputeSlotWeights(uint32_t slot, uint32_t first, uint32_t end, float weight);
    int32_t CreateNodeList(LIST* names, int32_t& error);
    void SetNodeListBlending(int32_t list, float factor);
    void RemoveNodeFromNodeLists(int32_t node);
    bool SetAnimationLoopPoint(int32_t animation, int32_t frame);
    bool SetAnimationBlendFactor(int32_t animation, float factor);
    void SetAnimationFrame(int32_t animation, float frame);
    bool IsAnimationAtEnd(int32_t animation) const;
    float GetAnimationFrame(int32_t animation) const;
    float GetAnimationTotalTime(int32_t animation) const;
    float GetAnimationTotalFrames(int32_t animation) const;
    // The slot-group operations of the animation natives.
    void MakeSlotsStatic();
    void MakeCurrentPrevious();
    void SetBlendingPrevious(float frames);
    void ResetAnimations();
    void RemoveAllAnimations();
    // The number of leading active slots.
    uint32_t CountActiveSlots() const;
    // Appends a record (and its frame-function item); answers its index.
    int32_t AppendAnimation(const char* name, int32_t blenderIndex, bool fold, int32_t key);
    // Removes record i with its blender animation and its frame-function
    // item; the slots that play it go, later slots and `animationControl`
    // follow the records down.
    void RemoveAnimationRecord(int32_t index);
    void FreeAnimations();
    void FreeNodeLists();

    // Save and load streams (player_save.cpp). Save writes the character's
    // stream and answers the AND of its writes; Load reads it into a
    // character made by the registration (the skin and the animations are
    // loaded again by name) and answers it, or null after a message naming
    // the first broken rule. The external-animation stream ('ANI_' records
    // of the level animations the character plays, then 'END_') is written
    // and read for the scene's save: `levelAnimations` is the level's list
    // of animation names; a record that cannot be applied is skipped with a
    // message; false only for a damaged stream.
    static constexpr uint32_t kMaxSavedCount = 65536;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    bool SaveExternalAnimations(IO& io, FIRST_REFERENCE_LIST* saved) const;
    bool LoadExternalAnimations(IO& io, const std::vector<std::string>& levelAnimations, VM_THREAD* thread);

    // Level animations a load waits for (character_lent_animations.cpp).
    // A character read during its scene's load may play a level animation
    // (a record past its own ones), which only the scene's stream brings
    // back, after the character's. Until then the slots naming one wait
    // inactive with their saved index and `animationControl` waits at 0,
    // so no index names a missing record meanwhile.
    struct LENT_WAIT {
        uint32_t slots = 0;  // bit i: slot i waits
        bool control = false;
        uint8_t savedControl = 0;
    };
    LENT_WAIT lentWait;
    // The frame-function items of the level animations, in the stream's
    // order, until their records are made.
    LIST lentFrameFunctions;
    // Ends the waits: `own` records are the character's own, the level
    // animation k of the stream became record `lent[k]` (-1: skipped). A
    // wait naming no record of either is refused with a message (false); a
    // slot whose record was skipped goes, and a control naming one comes
    // back at 0, each with a message. Each made record takes its waiting
    // frame-function item.
    bool TakeLentAnimations(size_t own, const std::vector<int32_t>& lent);

    // The per-frame update's parts (character_update.cpp).
    void UpdateAnimationOnly();
    // The clocks of the playing animations; the blend into the skin with
    // the root motion gathered.
    void AdvanceClocks(float dt);
    void Blend(float dt);
    void ApplySlotMotion(uint32_t slot, float weight, float translation[3], float angles[3], float dt);
    void ApplyNodeConstraints();
    float GetGroundDistance();

    // Identity and control.
    STRING characterName;
    PAD* pad = nullptr;
    uint8_t isPresent = 1;
    uint8_t isNpc = 0;
    uint8_t isControlPrivate = 0;
    uint8_t savePad = 1;
    uint8_t skipScripts = 0;
    uint8_t isClientDefinedPosition = 0;

    // Scene, body and path.
    SCENE* scene = nullptr;
    PHYSIC_OBJECT* body = nullptr;
    PHYSIC_OBJECT_WRAPPER* physicObject = nullptr;
    uint8_t isPhysicActive = 1;
    // Whether the log has said that the body collides with nothing (a
    // shape name the built-in physics makes no shape of): once per body.
    uint8_t shapelessReported = 0;
    float footRadius = 0.0f;
    float orientation = 0.0f;
    float auxiliaryOrientation = 0.0f;
    float roll = 0.0f;
    float pitch = 0.0f;
    float animationVelocity[3] = {0.0f, 0.0f, 0.0f};
    float animationAngles[3] = {0.0f, 0.0f, 0.0f};
    SCRIPT_VALUE floorMaterial;
    SCRIPT_VALUE shapeType;
    SCRIPT_VALUE shapeDescription;
    PATH* path = nullptr;
    STRING pathId;
    uint8_t isPathLocked = 0;
    // LEVEL_CHARACTER: the path name and its lock.
    STRING& GetPathName() override { return pathId; }
    bool IsPathLocked() const override { return isPathLocked != 0; }
    void SetPathLocked(bool on) override { isPathLocked = on ? 1 : 0; }

    // Skin and nodes.
    qztPtr<qzcScene> skinScene;
    qztPtr<qzcNode> rootNode;
    qztPtr<qzcNode> headNode;
    STRING skinName;
    NODE_MODIFIER* nodeModifier = nullptr;
    qztPtr<qzcNode> positionConstraintNode;
    float positionConstraintPoint[3] = {0.0f, 0.0f, 0.0f};
    qztPtr<qzcNode> rotationConstraintNode;
    float rotationConstraintAngles[3] = {0.0f, 0.0f, 0.0f};
    uint8_t rotationConstraintMode = 0;
    qztPtr<qzcPastille> pastille;
    qztPtr<qzcMaterial> selectedMaterial;
    std::vector<MORPH_SET> morphSets;

    // Animation.
    qztPtr<qzcMultiAnim> blender;
    std::vector<qzsNodeBlend> nodeBlends;
    std::vector<CHARACTER_ANIMATION> animations;
    LIST animationFrameFunctions;
    BLEND_SLOT blendSlots[kBlendSlots];
    std::vector<NODE_LIST> nodeLists;
    uint8_t staticSlotCount = 0;
    uint8_t currentSlotStart = 0;
    uint8_t animationControl = 0;
    uint8_t takeAnimationForce = 1;
    float blendPreviousFrames = 0.0f;
    float blendPreviousRemaining = 0.0f;
    int32_t externalAnimationKey = -1;
    int32_t externalAnimationIndex = -1;

    // Collision cylinder.
    COLLISION_CYLINDER cylinder;
    uint8_t testCylinderCollide = 1;

    // Camera.
    CAMERA_PLAYER camera;
    std::vector<CAMERA_DATAS> cameraPresets;
    int32_t lockedCameraId = kNoLock;
    STRING timelineName;

    // Times the blending.
    PROFILER animationProfiler;

    SOUND_NATIVE_OBJECT* sounds = nullptr;

private:
    // Every slot inactive, the groups empty.
    void ClearSlots();
    // Takes slot i out of the active slots (later ones move down).
    void RemoveSlot(uint32_t slot);
    // The "_root_perso" function of an animation file into record i.
    void CompileRootFunction(qzcScene* animation, int32_t record);
    // The folded translation of the file as record i's velocity.
    void SetFoldedVelocity(qzcScene* animation, int32_t record);
    // Adds the animation to the blender and appends its record (the
    // "_root_perso" function, the folded velocity); nodes the blender drops
    // leave the node lists. The record's index, or -1 (no record).
    int32_t AddAnimationFile(qzcScene* animation, const char* name, bool fold, int32_t key);
    // The animation file of that name, or none after printing why (no
    // skin, no file).
    qztPtr<qzcScene> LoadAnimationForSkin(const char* name) const;
    // One entry {i, 0} per blender node.
    void ResetNodeBlends();
    // The update's steps: the on-frame function of one animation, the
    // debug drawing.
    void CallOnFrameFunction(uint32_t animation, const qzcClock& clock);
    void DrawDebug();
};

// "PLAYER": the factory makes a character with the default constructor.
extern CLASS_REGISTRATION PlayerRegistration;
