// The "PhysicObject" native table, its descriptor and class registration.
// The row order is part of the compiled-program format: rows are only ever
// appended. These natives print nothing of their own: a native that fails
// lets the virtual machine report the call.
#include "runtime/physics/physic_object_wrapper.h"

#include <new>

#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/physics/physic.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// Lets scripts act on a physics body through its handle: the native table binds script names to
// functions that check their arguments, fetch the body and forward the call. Answers travel in the
// thread's result, while the returned bool says whether the call succeeded. The descriptor built
// from the table is shared by every handle and held in one global until it is released.
const ITEM_TYPE kPhysicObjectItemTypes[] = {{TYPE_NONE, ""}};

NATIVE_FUNCTION* g_physicObjectWrapperDescriptor = nullptr;

// The cast is unchecked, so self must be a PHYSIC_OBJECT_WRAPPER; the body returned may be null.
PHYSIC_OBJECT* BodyOf(NATIVE_OBJECT* self) { return static_cast<PHYSIC_OBJECT_WRAPPER*>(self)->GetBody(); }

bool Done(VM_THREAD* thread)
{
    // Cleared so that a native without an answer doesn't leave an earlier value as its result.
    thread->result.Clear();
    return true;
}

bool SetMass(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Checked before the body, so a wrong argument fails even on a handle that has none.
    if (!arguments[0].IsNumber())
        return false;
    if (PHYSIC_OBJECT* body = BodyOf(self))
        body->SetMass(arguments[0].AsFloat());
    return Done(thread);
}

bool GetDirection(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float local[3];
    if (!ListToPoint3(arguments[0], local, 0))
        return false;
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!body) {
        // Without a body the script gets a null object, not an empty list.
        thread->result.Clear();
        thread->result.SetObject(nullptr);
        return true;
    }
    const qzsPoint3f point(local);
    qzsPoint3f world;
    body->LocalToWorld(&world, &point);
    LIST& out = core_natives::NewResultList(thread);
    for (int axis = 0; axis < 3; ++axis) {
        SCRIPT_VALUE item;
        item.SetFloat(world[axis]);
        out.AddLast(item);
    }
    return true;
}

bool Command(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = BodyOf(self);
    // The body writes the result itself and its answer decides whether the native succeeds; only a
    // missing body goes through Done.
    return body ? body->Command(arguments, &thread->result) : Done(thread);
}

bool ShapeCommand(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = BodyOf(self);
    return body ? body->ShapeCommand(arguments, &thread->result) : Done(thread);
}

bool SetGravityActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Only a real boolean passes; a number such as 1 fails the call.
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    if (PHYSIC_OBJECT* body = BodyOf(self))
        body->SetGravityActive(arguments[0].GetBoolean());
    return Done(thread);
}

NATIVE_OBJECT* CreateWrapper() { return PHYSIC_OBJECT_WRAPPER::Create(); }

using namespace native_types;

const NATIVE_ROW kPhysicObjectNatives[] = {
    {"_SetMass", 1, {NUM, NON, NON, NON}, NON, SetMass, "", ""},
    {"_GetDirection", 1, {LST, NUM, STR, BOO}, LST, GetDirection, "Physic. [x, y, z]", ""},
    {"_Command", 2, {STR, ANY, NON, NON}, ANY, Command, "", ""},
    {"_ShapeCommand", 2, {STR, ANY, NON, NON}, ANY, ShapeCommand, "", ""},
    {"_SetGravityActive", 1, {BOO, ANY, NON, NON}, NON, SetGravityActive, "", ""},
    NATIVE_ROW_END,
};

} // namespace

PHYSIC_OBJECT_WRAPPER* PHYSIC_OBJECT_WRAPPER::Create() { return NewInArena<PHYSIC_OBJECT_WRAPPER>(); }

CLASS_REGISTRATION PhysicObjectWrapperRegistration = {
    [](void* memory) {
        // Constructing at a null address is undefined, so a null block is left alone.
        if (memory)
            new (memory) PHYSIC_OBJECT_WRAPPER();
    },
    "PHYSIC_OBJECT_WRAPPER", CreateWrapper};

CLASS_REGISTRATION* PHYSIC_OBJECT_WRAPPER::GetClassRegistration() const { return &PhysicObjectWrapperRegistration; }

void PHYSIC_OBJECT_WRAPPER::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // The array keeps a pointer to the shared descriptor, so it must not be used after
    // ReleasePhysicObjectDescriptor.
    natives.push_back(&PhysicObjectDescriptor());
}

NATIVE_FUNCTION& PhysicObjectDescriptor()
{
    return ClassDescriptor(g_physicObjectWrapperDescriptor, kPhysicObjectNatives, kPhysicObjectItemTypes, "PhysicObject", CreateWrapper);
}

void ReleasePhysicObjectDescriptor()
{
    delete g_physicObjectWrapperDescriptor;
    // Back to null, so that a second release deletes nothing and a later PhysicObjectDescriptor
    // call doesn't find a dangling pointer.
    g_physicObjectWrapperDescriptor = nullptr;
}
