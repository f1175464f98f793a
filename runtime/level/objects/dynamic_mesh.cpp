// The dynamic mesh's object side: construction with its engine mesh, the
// collector's duties, the function fields and the fill (see
// dynamic_mesh.h).
#include "runtime/level/objects/dynamic_mesh.h"

#include <cstdio>
#include <new>

#include "runtime/navigation/fill_support.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// Positions, normals, texture coordinates and indices.
constexpr uint32_t kWholeRequest = 1 | 2 | 4 | 8;

// One entry for each field SetField accepts, in the same order, then TYPE_NONE as the end. Another
// function field also needs a count in kParameterCounts, a higher kFieldCount and a place in
// SetField's array.
const ITEM_TYPE kDynamicMeshFields[] = {
    {TYPE_FUNCTION, ""}, {TYPE_FUNCTION, ""}, {TYPE_FUNCTION, ""}, {TYPE_FUNCTION, ""}, {TYPE_NONE, ""}};
// The parameter count (`self` included) each function field takes.
constexpr uint32_t kParameterCounts[DYNAMIC_MESH::kFieldCount] = {2, 1, 1, 2};

NATIVE_FUNCTION* g_dynamicMeshDescriptor = nullptr;

// A count function's answer: a number (floats truncated), else false.
bool CountAnswer(VM_THREAD* thread, const SCRIPT_VALUE& function, int32_t& count)
{
    SCRIPT_VALUE answer;
    // The count functions take `self` alone (count 1 in kParameterCounts), so no mesh is passed;
    // the test and fill functions take 2 and are given it.
    CallFillFunction(thread, function, nullptr, answer);
    return GetNumberArgument(answer, count);
}

} // namespace

CLASS_REGISTRATION DynamicMeshRegistration = {ConstructInPlace<DYNAMIC_MESH>, "DYNAMIC_MESH", DYNAMIC_MESH::Create};

DYNAMIC_MESH::DYNAMIC_MESH() : mesh(static_cast<qzcMeshDynamic*>(qzCreate(qzCLASS_MeshDynamic)))
{
    // The engine mesh can be null, and the methods that use it test for that. Init hands the
    // engine both the callback and the pointer by which Fill finds this object again.
    if (mesh)
        mesh->Init(Fill, this);
}

DYNAMIC_MESH::~DYNAMIC_MESH()
{
    // The callback is taken off only while the engine mesh still names this object; a user pointer
    // naming another one is left alone.
    if (mesh && mesh->GetUserData() == this)
        mesh->Init(nullptr, nullptr);
    mesh = nullptr;
    for (SCRIPT_VALUE* value : {&fillFunction, &vertexCountFunction, &indexCountFunction, &testFunction, &userData})
        value->Clear();
    EndNativeCall();
    OnChange().Clear();
}

NATIVE_OBJECT* DYNAMIC_MESH::Create() { return NewInArena<DYNAMIC_MESH>(); }

CLASS_REGISTRATION* DYNAMIC_MESH::Registration() { return &DynamicMeshRegistration; }

NATIVE_FUNCTION& DYNAMIC_MESH::Descriptor()
{
    return value_natives::StaticDescriptor(g_dynamicMeshDescriptor, DynamicMeshNatives, kDynamicMeshFields, kClassName, Create);
}

void DYNAMIC_MESH::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { AppendDescriptors(natives); }

void DYNAMIC_MESH::AppendDescriptors(NATIVE_FUNCTION_ARRAY& natives)
{
    natives.push_back(&Descriptor());
    // The terrain's classes, which fill dynamic meshes, come with it.
    AppendTerrainDescriptors(natives);
}

void DYNAMIC_MESH::Mark()
{
    if (!MarkSelf())
        return;
    // These five values are listed in the destructor, Mark, Relocate and DropProcess alike. A new
    // SCRIPT_VALUE member has to join all four: left out here, what it refers to could be
    // collected while still in use.
    for (SCRIPT_VALUE* value : {&fillFunction, &vertexCountFunction, &indexCountFunction, &testFunction, &userData})
        value->Mark();
}

void DYNAMIC_MESH::Relocate(const RELOCATION_TABLE& table)
{
    NATIVE_OBJECT::Relocate(table);
    for (SCRIPT_VALUE* value : {&fillFunction, &vertexCountFunction, &indexCountFunction, &testFunction, &userData})
        value->Relocate(table);
    // Fill takes its object from this pointer, so the old address would send the next fill to
    // bytes the object has left.
    if (mesh)
        mesh->SetUserData(this);
}

void DYNAMIC_MESH::DropProcess(PROCESS_ID* process)
{
    NATIVE_OBJECT::DropProcess(process);
    for (SCRIPT_VALUE* value : {&fillFunction, &vertexCountFunction, &indexCountFunction, &testFunction, &userData})
        value->DropProcess(process);
}

bool DYNAMIC_MESH::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD*)
{
    // Only a function with the exact parameter count is taken, so a field cannot be emptied by
    // assigning another kind of value. The old function stays when the new one is refused.
    if (index >= kFieldCount || !value || !IsFunctionOf(*value, kParameterCounts[index]))
        return false;
    SCRIPT_VALUE* fields[kFieldCount] = {&fillFunction, &vertexCountFunction, &indexCountFunction, &testFunction};
    fields[index]->Clear();
    fields[index]->Assign(*value);
    if (mesh)
        mesh->InitGfx(1, nullptr);
    return true;
}

bool DYNAMIC_MESH::Fill(qzcObject* object)
{
    qzcMeshDynamic* engineMesh =
        object && object->GetMesh() && qzIsKindOf(object->GetMesh()->Class(), qzCLASS_MeshDynamic)
            ? static_cast<qzcMeshDynamic*>(object->GetMesh())
            : nullptr;
    if (!engineMesh)
        return false;
    DYNAMIC_MESH* dm;
    FILL_SCOPE scope(dm, [engineMesh] { return static_cast<DYNAMIC_MESH*>(engineMesh->GetUserData()); });
    // Out of the scripts' reach this frame (their holder waits for this
    // very drawing, to take a picture): the last fill's geometry stands.
    if (!scope.Entered()) {
        engineMesh->KeepLastFill();
        return false;
    }
    if (!dm)
        return false;
    VM_THREAD* thread = scope.Thread();
    // Set before the test function runs, so that function can already ask for the current object.
    // CURRENT clears it on every return below, and holds `dm` by reference so that it uses the
    // pointer as it stands then, not a copy from before a possible move.
    dm->currentObject = object;
    struct CURRENT {
        DYNAMIC_MESH*& dm;
        ~CURRENT() { dm->currentObject = nullptr; }
    } current{dm};

    SCRIPT_VALUE answer;
    CallFillFunction(thread, dm->testFunction, dm, answer);
    // The test function decides in three ways: no boolean gives false, false gives true with
    // nothing locked or filled, and true goes on to the counts.
    if (answer.type != TYPE_BOOLEAN)
        return false;
    if (!answer.GetBoolean())
        return true;
    int32_t indexCount, vertexCount;
    if (!CountAnswer(thread, dm->indexCountFunction, indexCount) ||
        !CountAnswer(thread, dm->vertexCountFunction, vertexCount))
        return true;
    // The request lives on this stack frame, so `buffers` has to be null again before the return.
    // The counts are the scripts' answers, and the vertex and index natives compare their lists
    // with them.
    qzsMeshDynamicVB request = {};
    request.flags = kWholeRequest;
    request.vertexCount = vertexCount;
    request.indexCount = indexCount;
    dm->buffers = engineMesh->Lock(&request);
    CallFillFunction(thread, dm->fillFunction, dm, answer);
    dm->buffers = nullptr;
    // Written only after the fill function, so during the test and the fill _IsSameObject compares
    // with the object filled before this one. A longer name is cut to 255 bytes and its
    // terminator.
    dm->oldObject = object;
    const char* name = object->GetName() ? object->GetName() : "";
    std::snprintf(dm->oldName, sizeof dm->oldName, "%s", name);
    dm->dirty = 0;
    return true;
}
