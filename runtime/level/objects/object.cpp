// The interactive object's own side: construction with or without an
// owner scene, native registration, its place in the scene graph
// (position, rotation, node reset), the per-frame update, the intersection
// test the scene runs for each character and the segment test of picking.
//
// What always holds: see object.h. The intersect function runs on the main
// script thread with the body owner's process as its one argument; the
// object keeps its native-call mark while it runs, so it counts as in use.
#include "runtime/level/objects/object.h"

#include "runtime/physics/debug_draw_shapes.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/dynamic_classes.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"

namespace {

NATIVE_OBJECT* CreateObject() { return new OBJECT(); }


qzcNode* NewNode() { return static_cast<qzcNode*>(qzCreate(qzCLASS_Node)); }

} // namespace

CLASS_REGISTRATION ObjectRegistration = {nullptr, "OBJECT", CreateObject};

OBJECT::OBJECT(LEVEL_SCENE* owner) : scene(owner), node(NewNode())
{
    matrix.setIdentity();
    SetRotation(qzsPoint3f{0.0f, 0.0f, 0.0f});
}

OBJECT::OBJECT() : OBJECT(OwnerlessLevelScene()) {}

OBJECT::~OBJECT()
{
    SCRIPTABLE::Reset();
    selectedMaterial = nullptr;
    {
        SCRIPT_LOCKED locked;
        intersectFunction.Clear();
    }
    mesh = nullptr;
    nodes.free();
    bitmaps.free();
    animations.free();
    if (node)
        node->SetUserTM(nullptr);  // the matrix goes with this object
    node = nullptr;
    currentAnimation = nullptr;
}

CLASS_REGISTRATION* OBJECT::GetClassRegistration() const { return &ObjectRegistration; }

SCRIPTABLE* OBJECT::TablesOwner() const { return scene ? scene->AsScriptable() : nullptr; }

void OBJECT::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // Empty only for the list of this object's own script.
    const bool ownList = natives.empty();
    if (ownList)
        SCRIPTABLE::RegisterNatives(natives);
    if (scene)
        scene->RegisterNatives(natives);
    AddBoundDescriptor(this, natives, ObjectNatives, "InteractiveObject");
    if (ownList)
        AppendDynamicClasses(natives);
}

void OBJECT::Mark()
{
    SCENE_OBJECT::Mark();
    intersectFunction.Mark();
}

void OBJECT::Relocate(const RELOCATION_TABLE& table)
{
    SCENE_OBJECT::Relocate(table);
    intersectFunction.Relocate(table);
}

void OBJECT::DropProcess(PROCESS_ID* process)
{
    SCENE_OBJECT::DropProcess(process);
    intersectFunction.DropProcess(process);
}

SCRIPT* OBJECT::LoadScript(const STRING& name)
{
    return EDITOR_LINK::Get()->LoadScriptSource(name, m_process);
}

void OBJECT::DeleteLater()
{
    SCRIPTABLE::DeleteLater();
    ResetNode();
}

void OBJECT::SetPosition(const qzsPoint3f& point)
{
    matrix.setPosition(point);
    if (node)
        node->Update(0);
    box.centre = point;
}

void OBJECT::SetRotation(const qzsPoint3f& degrees)
{
    meshRotation = degrees;
    const qzsMatrix3x3 rotation = qzsMatrix3x3::rotationX(degrees.x * qzRADIANS_PER_DEGREE) *
                                  qzsMatrix3x3::rotationY(degrees.y * qzRADIANS_PER_DEGREE) *
                                  qzsMatrix3x3::rotationZ(degrees.z * qzRADIANS_PER_DEGREE);
    matrix.set(rotation);
}

void OBJECT::AttachUserMatrix(bool on)
{
    if (node)
        node->SetUserTM(on ? &matrix : nullptr);
}

qzcNode* OBJECT::FindNode(const char* name) const { return FindNodeInList(name, nodes); }

void OBJECT::SetVisible(bool on)
{
    visible = on ? 1 : 0;
    if (node)
        node->PropagateFlag(qzNODE_VISIBLE, visible);
}

void OBJECT::ResetNode()
{
    if (node) {
        node->SetUserTM(nullptr);
        node->Unlink();
        node = NewNode();
    }
    matrix.setIdentity();
    box.centre = qzsPoint3f{0.0f, 0.0f, 0.0f};
    box.half = qzsPoint3f{0.0f, 0.0f, 0.0f};
    visible = 1;
    attached = 0;
}

void OBJECT::UpdateFrame()
{
    {
        NATIVE_CALL_MARK mark(*this);
        if (!IsListedProcess(m_process) || !(m_process->flags & PROCESS_ID::kAlive) ||
            (m_process->flags & PROCESS_ID::kEnded))
            return;
        if (IsDebugKeyDown())
            DebugDrawBox(box);
    }
    SCRIPTABLE::UpdateFrame();
    if (!currentAnimation)
        return;
    if (finished) {
        if (node)
            qzRemoveAnimation(node.get());
        currentAnimation = nullptr;
        return;
    }
    StepAnimation(GetFrameTime());
}

void OBJECT::TestIntersection(PHYSIC_OBJECT* body)
{
    if (!visible || !attached || intersectFunction.type != TYPE_FUNCTION || !body)
        return;
    AABB bodyBox;
    body->GetWorldBox(&bodyBox);
    if (!AabbOverlap(bodyBox, box))
        return;
    auto* owner = static_cast<SCRIPTABLE*>(body->user);
    SCRIPT_VALUE character;
    if (owner)
        character.SetProcessID(owner->GetProcess());
    NATIVE_CALL_MARK mark(*this);
    if (GetScript())
        CallScriptFunction(intersectFunction, &character, nullptr);
    character.Clear();
}

bool OBJECT::IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t) const
{
    return attached && visible && IntersectSegmentAabb(box, origin, direction, t);
}
