// The "DynamicMesh" and "DynamicTexture" natives and their tables.
//
// What always holds: a native checks its own object and its arguments
// before it writes anything and answers false, without a message, on a
// wrong type, a count that does not match the locked buffers, an index
// beyond the locked vertices, or a call outside a fill; the buffers are
// written only while the fill function runs (`buffers` non-null).
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/dynamic_texture.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/vector.h"

using namespace native_types;
using value_natives::Argument;
using value_natives::NoResult;
using value_natives::Self;

namespace {

// Gives scripts the calls that write a dynamic mesh's geometry and that read or change the state
// of a dynamic mesh or texture. DYNAMIC_MESH::Fill puts the locked request in `buffers` and runs
// the script's fill function, which calls the vertex and index natives; these reach the request
// through Filling. The other natives need only their object, so they also work outside a fill.
// Results go through the thread, and the returned boolean tells whether the call was accepted. The
// templates serve both classes, which therefore both need `dirty` and `userData`.
constexpr const char* kMeshHelp = "DynamicMesh.";
constexpr const char* kTextureHelp = "DynamicTexture.";

VECTOR* VectorArgument(const SCRIPT_VALUE& value)
{
    // The class is told by the address of its registration, which makes the cast below valid; a
    // null object is refused before it is asked for one.
    if (value.type != TYPE_OBJECT || !value.GetObject() || value.GetObject()->GetClassRegistration() != &VectorRegistration)
        return nullptr;
    return static_cast<VECTOR*>(value.GetObject());
}

const SCRIPT_VALUE* ItemOf(VECTOR& vector, uint32_t index)
{
    bool outOfRange = false;
    const SCRIPT_VALUE* item = vector.GetItem(index, outOfRange);
    return outOfRange ? nullptr : item;
}

// Null both for an index past the end and for an item that is not a CLASS, so callers need one
// test.
template <class CLASS>
CLASS* ItemObject(VECTOR& vector, uint32_t index)
{
    const SCRIPT_VALUE* item = ItemOf(vector, index);
    return item ? Argument<CLASS>(*item) : nullptr;
}

// The mesh being filled, or null outside a fill.
DYNAMIC_MESH* Filling(NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    // `buffers` is set after the test and count functions have run, so a call from one of those is
    // refused as well.
    return me && me->buffers ? me : nullptr;
}

bool SetVertices(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Filling(self);
    VECTOR* items = VectorArgument(arguments[0]);
    if (!me || !items)
        return false;
    qzsMeshDynamicVB& locked = *me->buffers;
    // The list is flat, three items to a vertex: position, texture coordinate, normal. With 9
    // items there are 3 triples, the locked vertex count must be 3, and items 3, 4 and 5 describe
    // the second vertex.
    const uint32_t triples = items->GetCount() / 3;
    if (int64_t(triples) != locked.vertexCount)
        return false;
    // Counts the triples written, apart from `t`: one with a missing or wrong item is passed over
    // and leaves no gap.
    int32_t vertex = 0;
    for (uint32_t t = 0; t < triples; ++t) {
        POINT_3* position = ItemObject<POINT_3>(*items, 3 * t);
        POINT_2* uv = ItemObject<POINT_2>(*items, 3 * t + 1);
        POINT_3* normal = ItemObject<POINT_3>(*items, 3 * t + 2);
        if (!position || !uv || !normal)
            continue;
        const qzsPoint3f p = position->Get(), n = normal->Get();
        const qzsPoint2f c = uv->Get();
        // Texture coordinates have two parts; the 0.0f only pads the row and is not written, since
        // `width` is 2 for them. Vertex 5 thus goes to elements 15 to 17 of positions and normals,
        // and to 10 and 11 of the texture coordinates.
        const float written[3][3] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {c.x, c.y, 0.0f}};
        float* arrays[3] = {locked.positions, locked.normals, locked.texCoords};
        for (int k = 0; k < 3; ++k) {
            const int width = k == 2 ? 2 : 3;
            // An array the lock did not supply is skipped, and the others are still written.
            if (arrays[k])
                for (int i = 0; i < width; ++i)
                    arrays[k][vertex * width + i] = written[k][i];
        }
        ++vertex;
    }
    return NoResult(thread);
}

bool SetIndices(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Filling(self);
    VECTOR* items = VectorArgument(arguments[0]);
    if (!me || !items)
        return false;
    qzsMeshDynamicVB& locked = *me->buffers;
    const uint32_t count = items->GetCount();
    // An empty list is accepted without an index array, provided the locked count is 0 too.
    if (int64_t(count) != locked.indexCount || (count > 0 && !locked.indices))
        return false;
    // Every index must name a locked vertex before any is written.
    for (uint32_t i = 0; i < count; ++i) {
        const SCRIPT_VALUE* item = ItemOf(*items, i);
        int32_t index;
        // Checked in a pass of its own, so a refused list leaves the buffer untouched. With 3
        // locked vertices, 2 passes and 3 refuses the call. An item that is not a number is let
        // through here and its slot is left as it was below.
        if (item && GetNumberArgument(*item, index) && (index < 0 || index >= locked.vertexCount))
            return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const SCRIPT_VALUE* item = ItemOf(*items, i);
        int32_t index;
        if (item && GetNumberArgument(*item, index))
            locked.indices[i] = uint16_t(index);
    }
    return NoResult(thread);
}

bool SetBoundingSphere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    POINT_3* centre = Argument<POINT_3>(arguments[0]);
    float radius;
    // Every argument is checked before the engine mesh is touched. `buffers` is not needed, so the
    // sphere can be set before any fill.
    if (!me || !me->Mesh() || !centre || !value_natives::FloatArgument(arguments[1], radius))
        return false;
    me->Mesh()->SetBoundingSphere(qzsSphere(centre->Get(), radius));
    return NoResult(thread);
}

bool SetDrawInterval(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    int32_t first, count;
    if (!me || !me->Mesh() || !GetNumberArgument(arguments[0], first) || !GetNumberArgument(arguments[1], count))
        return false;
    me->Mesh()->SetDrawInterval(first, count);
    return NoResult(thread);
}

bool IsSameObject(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    // Compares addresses only. Outside a fill the current object is null, so the answer is then
    // true only if nothing has been filled yet.
    return me && value_natives::BooleanResult(thread, me->currentObject == me->oldObject);
}

template <class CLASS>
bool MarkDynamicChanged(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    if (!me)
        return false;
    // Fill puts the mesh's flag back to 0 after its fill function returns, so a mark made inside
    // that function does not last.
    me->dirty = 1;
    return NoResult(thread);
}

template <class CLASS>
bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    if (!me)
        return false;
    me->userData.Clear();
    // The row declares the argument UNK and no type is checked here. The value is held by the
    // object, which for a mesh marks and relocates it with its function fields.
    me->userData.AssignCopy(arguments[0]);
    return NoResult(thread);
}

template <class CLASS>
bool GetUserData(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    if (!me)
        return false;
    thread->result.Clear();
    thread->result.AssignCopy(me->userData);
    return true;
}

bool NameResult(VM_THREAD* thread, const char* name)
{
    // A null or empty name leaves the result cleared instead of making a text, and the call still
    // succeeds.
    thread->result.Clear();
    if (name && name[0])
        core_natives::NewResultText(thread).AppendUtf8(name);
    return true;
}

bool GetCurrentObject(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    return me && NameResult(thread, me->currentObject ? me->currentObject->GetName() : nullptr);
}

bool GetOldObject(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    DYNAMIC_MESH* me = Self<DYNAMIC_MESH>(self);
    // `oldObject` is only tested for null, never followed; the text comes from the copy made at
    // the fill.
    return me && NameResult(thread, me->oldObject ? me->oldName : nullptr);
}

} // namespace

// The header's extern declaration gives this const array external linkage, so that include has to
// stay. The _Dirty and user data rows name the DYNAMIC_MESH instances of the templates.
const NATIVE_ROW DynamicMeshNatives[] = {
    {"_SetVertices", 1, {OBJ, NON, NON, NON}, NON, SetVertices, kMeshHelp, ""},  // 0
    {"_SetIndices", 1, {OBJ, NON, NON, NON}, NON, SetIndices, kMeshHelp, ""},  // 1
    {"_SetBoundingSphere", 2, {OBJ, NUM, NON, NON}, NON, SetBoundingSphere, kMeshHelp, ""},  // 2
    {"_SetDrawInterval", 2, {NUM, NUM, NON, NON}, NON, SetDrawInterval, kMeshHelp, ""},  // 3
    {"_IsSameObject", 0, {NON, NON, NON, NON}, BOO, IsSameObject, kMeshHelp, ""},  // 4
    {"_Dirty", 0, {NON, NON, NON, NON}, NON, MarkDynamicChanged<DYNAMIC_MESH>, kMeshHelp, ""},  // 5
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, SetUserData<DYNAMIC_MESH>, kMeshHelp, ""},  // 6
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, GetUserData<DYNAMIC_MESH>, kMeshHelp, ""},  // 7
    {"_GetCurrentObject", 0, {NON, NON, NON, NON}, STR, GetCurrentObject, kMeshHelp, ""},  // 8
    {"_GetOldObject", 0, {NON, NON, NON, NON}, STR, GetOldObject, kMeshHelp, ""},  // 9
    NATIVE_ROW_END,
};

// Only the three templates are bound here, in their DYNAMIC_TEXTURE instances; the natives that
// reach `buffers` are for meshes.
const NATIVE_ROW DynamicTextureNatives[] = {
    {"_Dirty", 0, {NON, NON, NON, NON}, BOO, MarkDynamicChanged<DYNAMIC_TEXTURE>, kTextureHelp, ""},  // 0
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, SetUserData<DYNAMIC_TEXTURE>, kTextureHelp, ""},  // 1
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, GetUserData<DYNAMIC_TEXTURE>, kTextureHelp, ""},  // 2
    NATIVE_ROW_END,
};
