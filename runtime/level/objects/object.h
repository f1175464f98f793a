// OBJECT: the script class "InteractiveObject", a scripted game object of a
// playable scene. It shows a mesh file from the data root's
// "/EXTDataObjects/" folder under a node of its own, plays one animation of
// that mesh at a time, keeps a list of bitmaps for its script, has a box in
// the world and an intersect function that the scene calls once per frame
// for every character whose body's box overlaps that box.
//
// What always holds:
// - the position lives twice, as the translation of `matrix` and as the
//   centre of `box`; whatever sets one sets the other;
// - every engine object is held counted (qztPtr / qztPtrArray); `nodes`
//   keeps the first node of each name and is never emptied;
// - `intersectFunction` is a collector root of the object: marked, rebased
//   and dropped with its process, like the scripted object's own values;
// - `scene` is not counted: the scene makes its objects and deletes them
//   (queued) before it goes; an object without a scene refuses what needs
//   one;
// - main thread only; fields the collector reads change with the script
//   lock held.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "runtime/physics/aabb.h"
#include "runtime/level/scene_level_members.h"

class LEVEL_SCENE;
struct NATIVE_ROW;

class OBJECT : public SCENE_OBJECT {
public:
    // Longest 8-bit file or node name (the slot a name is kept in, less its
    // closing 0), and the longest animation name.
    static constexpr uint32_t kMaxNameBytes = 259;
    static constexpr uint32_t kMaxAnimationNameBytes = 1023;
    // The longest name a save holds (mesh, root, material).
    static constexpr uint32_t kSavedNameSize = 256;

    explicit OBJECT(LEVEL_SCENE* owner);
    // The registration's constructor: the scene being loaded, else the game
    // engine's active scene when it is a playable scene, else none.
    OBJECT();
    ~OBJECT() override;

    // NATIVE_OBJECT
    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override;
    // Its script uses its scene's tables too.
    SCRIPTABLE* TablesOwner() const override;
    const char* GetClassName() const override { return "InteractiveObject"; }
    CLASS_REGISTRATION* GetClassRegistration() const override;
    void Mark() override;
    void Relocate(const RELOCATION_TABLE& table) override;
    void DropProcess(PROCESS_ID* process) override;
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    // SCRIPTABLE
    SCRIPT* LoadScript(const STRING& name) override;
    // Queues the object, then its node leaves the scene graph at once.
    void DeleteLater() override;
    void UpdateFrame() override;

    // SCENE_OBJECT
    void TestIntersection(PHYSIC_OBJECT* body) override;

    LEVEL_SCENE* GetScene() const { return scene; }

    void SetPosition(const qzsPoint3f& point);
    void GetPosition(qzsPoint3f& out) const { out = matrix.getPosition(); }
    // Degrees about x, y and z; the node is not updated.
    void SetRotation(const qzsPoint3f& degrees);
    void AttachUserMatrix(bool on);
    qzcNode* FindNode(const char* name) const;
    // A fresh node; the transform, the box and the flags back to their
    // defaults (mesh, nodes, animations and bitmaps stay).
    void ResetNode();
    // Shown or hidden: `visible` and bit 0 of every node under the object's
    // node (the renderer draws a mesh node by its own bit, whatever its
    // parents say), objects hung on its mesh included.
    void SetVisible(bool on);
    // The segment against the box, only while attached and visible.
    bool IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t) const;

    // Files (object_files.cpp). Names are 8-bit texts the callers checked.
    bool LoadMesh(const char* name) { return LoadMeshSetRoot(name, kRootName); }
    bool LoadMeshSetRoot(const char* name, const char* root);
    qzcScene* LoadAnimation(const char* name);
    // False, after a message, without a renderer (nothing is listed).
    bool LoadBitmap(const char* name);

    // Animations (object_animation.cpp).
    void PlayAnimation(uint32_t id, bool backwards, bool looping);
    // One step of the playing animation by `dt` seconds (the update's step
    // 6 to 8).
    void StepAnimation(float dt);
    // Whether the last step passed over the frame window a .. b of the
    // animation; false when it is not the one playing.
    bool InAnimationFrame(qzcScene* animation, float a, float b) const;

    // The mesh root asked for by the last mesh load.
    static constexpr const char* kRootName = "_root_object";

    qztPtr<qzcScene> currentAnimation;
    float previousFrame = 0.0f;
    uint32_t firstFrame = 0;
    uint32_t endFrame = 0;
    uint8_t reverse = 0;
    uint8_t loop = 0;
    uint8_t finished = 0;
    LEVEL_SCENE* scene = nullptr;
    qztPtr<qzcNode> node;
    qztPtrArray<qzcScene> animations;
    qztPtrArray<qzcBaseTexture> bitmaps;
    qztPtrArray<qzcNode> nodes;
    qztPtr<qzcScene> mesh;
    qzsMatrix3x4 matrix;
    float crop[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    SCRIPT_VALUE intersectFunction;
    int32_t currentBitmap = 0;
    AABB box;
    qzsPoint3f meshRotation{0.0f, 0.0f, 0.0f};
    uint8_t attached = 0;
    uint8_t visible = 1;
    qztPtr<qzcMaterial> selectedMaterial;
    // The root name the last mesh load asked for: saved when the root was
    // missing, so a load asks for the same root again.
    std::string rootName;

private:
    void AppendMeshNodes(qzcScene* loaded);
    // The 'DAT_' part of a save record.
    bool LoadData(IO& io, VM_THREAD* thread);
};

extern CLASS_REGISTRATION ObjectRegistration;
// The "InteractiveObject" table (43 rows).
extern const NATIVE_ROW ObjectNatives[];
