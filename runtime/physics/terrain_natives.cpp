// The "Terrain" native table: the three rows of the mesh-shape interface,
// then the terrain's own. The row order is part of the compiled-program
// format.
//
// What always holds: a native checks its own object and every argument
// (object arguments by their class record, not by name) before it changes
// anything, and answers false without a message on a wrong one; file names
// pass the data-name rule or are refused with a message naming them.
#include "runtime/services/names/native_file_names.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/physics/dynamic_mesh_fill.h"
#include "runtime/physics/physic_scene.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/process_id.h"

// Gives scripts their calls on a terrain: the functions turn script values into C++ arguments, act
// on one TERRAIN and report through the thread's result. Each starts by fetching its objects,
// which come back null when the type is wrong, and tests them together before the terrain is
// touched. Families that differ only in the member they use are templates over a member pointer,
// so each instance is a plain function that fits a table row. The table at the end ties script
// names and argument types to these functions, which rely on it for the number of arguments.
extern CLASS_REGISTRATION SceneRegistration;

using namespace native_types;
using value_natives::Argument;
using value_natives::BooleanResult;
using value_natives::FloatArgument;
using value_natives::NoResult;
using value_natives::Self;

namespace {

// The longest file name a terrain native takes.
constexpr size_t kMaxFileName = 255;
// The longest light-map name.
constexpr size_t kMaxLightMapName = 259;

// Drops the height, so (3, 4, 9) becomes (3, 4): the brushes and holes work on the ground plane,
// and the z of a script's point has no effect on them.
qzsPoint2f Flat(const qzsPoint3f& p) { return qzsPoint2f(p.x, p.y); }

bool ApplyToMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    // A "DynamicMesh" argument, the one class that answers the fill.
    DYNAMIC_MESH_FILL* mesh =
        arguments[0].type == TYPE_OBJECT ? dynamic_cast<DYNAMIC_MESH_FILL*>(arguments[0].GetObject()) : nullptr;
    // A mesh without fill buffers has nowhere to receive vertices, so the call fails before Apply
    // runs.
    if (!me || !mesh || !mesh->GetFillBuffers())
        return false;
    me->Apply(mesh);
    return NoResult(thread);
}

// COUNT is fixed at compile time, which gives the vertex and index counts a function address each
// from one body.
template <int32_t (TERRAIN::*COUNT)() const>
bool CountNative(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    if (!me)
        return false;
    thread->result.Clear();
    // The number goes straight into the thread's result, so this ends in a plain true instead of
    // NoResult.
    thread->result.SetInteger((me->*COUNT)());
    return true;
}

bool SetNbHeighMaps(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    // Both stay uninitialised until their conversions succeed; the || chain below returns before
    // either could be read unset.
    int32_t u, v;
    if (!me || !GetNumberArgument(arguments[0], u) || !GetNumberArgument(arguments[1], v))
        return false;
    // The terrain itself judges the range and the memory, so two well-typed numbers can still be
    // refused, this time with a message.
    if (!me->SetTileCounts(u, v)) {
        core_natives::PrintFor(self, "_SetNbHeighMaps: tile counts must be positive and the tiles fit in memory\n");
        return false;
    }
    return NoResult(thread);
}

// `_SetSize` and `_SetPosition`: two numbers into two fields.
template <float TERRAIN::*X, float TERRAIN::*Y>
bool SetPair(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    float x, y;
    // Both numbers are converted before either field is written, so a bad second argument leaves
    // the first field as it was.
    if (!me || !FloatArgument(arguments[0], x) || !FloatArgument(arguments[1], y))
        return false;
    // Only the two fields change here; the terrain's changed mark is left alone, and `_Dirty` is
    // the call that raises it.
    me->*X = x;
    me->*Y = y;
    return NoResult(thread);
}

bool MarkTerrainChanged(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    if (!me)
        return false;
    // Only raises the mark; no geometry is rebuilt during this call.
    me->changed = 1;
    return NoResult(thread);
}

// `_Elevate` and `_Erode`: centre, size, strength.
template <void (TERRAIN::*BRUSH)(const qzsPoint2f&, const qzsPoint2f&, float)>
bool BrushNative(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    POINT_3* centre = Argument<POINT_3>(arguments[0]);
    POINT_3* size = Argument<POINT_3>(arguments[1]);
    float strength;
    // The pointers are tested first and the number last, so strength is set whenever the brush
    // below runs.
    if (!me || !centre || !size || !FloatArgument(arguments[2], strength))
        return false;
    (me->*BRUSH)(Flat(centre->Get()), Flat(size->Get()), strength);
    return NoResult(thread);
}

bool Randomize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    POINT_3* centre = Argument<POINT_3>(arguments[0]);
    POINT_3* size = Argument<POINT_3>(arguments[1]);
    // A whole number, unlike the float strength of `_Elevate` and `_Erode`, hence a function of
    // its own instead of a BrushNative instance. It also has a result to check, which BrushNative
    // does not look at.
    int32_t amplitude;
    if (!me || !centre || !size || !GetNumberArgument(arguments[2], amplitude))
        return false;
    if (!me->Randomize(Flat(centre->Get()), Flat(size->Get()), amplitude)) {
        core_natives::PrintFor(self, "_Randomize: the amplitude must be above 0\n");
        return false;
    }
    return NoResult(thread);
}

bool Hole(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    POINT_3* centre = Argument<POINT_3>(arguments[0]);
    float diameter;
    // The type tag is tested here because GetBoolean is called on the third argument further down;
    // SetHole receives that flag unchanged.
    if (!me || !centre || !FloatArgument(arguments[1], diameter) || arguments[2].type != TYPE_BOOLEAN)
        return false;
    me->SetHole(Flat(centre->Get()), diameter, arguments[2].GetBoolean());
    return NoResult(thread);
}

// Goes from a process id to its owner, from the owner to its scene interface and from there to the
// physics world; a break anywhere in that chain ends the call before the terrain joins or leaves.
bool SetPhysic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    if (!me || arguments[0].type != TYPE_PROCESSID || arguments[1].type != TYPE_BOOLEAN)
        return false;
    PROCESS_ID* process = arguments[0].GetProcessID();
    // The process must be found in the list before it is dereferenced. An unlisted one gives a
    // null owner, and dynamic_cast turns null into null, so the single scene test below covers an
    // unlisted process, a missing owner and an owner of another class.
    NATIVE_OBJECT* owner = IsListedProcess(process) ? process->GetOwner() : nullptr;
    // A playable scene, the one class that answers PHYSIC_SCENE.
    auto* scene = dynamic_cast<PHYSIC_SCENE*>(owner);
    if (!scene)
        return false;
    PHYSIC* world = scene->GetPhysic();
    if (!world) {
        core_natives::PrintFor(self, "_SetPhysic: the scene has no physics world\n");
        return false;
    }
    // True joins and false leaves; only joining needs memory, so only that branch can fail.
    if (arguments[1].GetBoolean()) {
        if (!me->JoinWorld(world)) {
            core_natives::PrintFor(self, "_SetPhysic: out of memory joining the scene's physics world\n");
            return false;
        }
    } else {
        me->LeaveWorld(world);
    }
    return NoResult(thread);
}

bool RayCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    POINT_3* origin = Argument<POINT_3>(arguments[0]);
    POINT_3* ray = Argument<POINT_3>(arguments[1]);
    POINT_3* out = Argument<POINT_3>(arguments[2]);
    if (!me || !origin || !ray || !out || arguments[3].type != TYPE_BOOLEAN)
        return false;
    // Taken as copies before anything is written, so a script may pass the same point as origin
    // and as output.
    const qzsPoint3f o = origin->Get(), r = ray->Get();
    float t = 0.0f;
    // The fourth argument picks the variant: true runs RayCast, false runs RayCastThroughHoles.
    const bool hit = arguments[3].GetBoolean() ? me->RayCast(o, r, t) : me->RayCastThroughHoles(o, r, t);
    // t counts in lengths of the ray vector, not in world units: origin (0, 0, 10), ray (0, 0,
    // -20) and t 0.25 give (0, 0, 5). On a miss the output point keeps its old value.
    if (hit)
        out->Set(o + r * t);
    // A miss is a normal answer, handed to the script as a boolean; returning false from the
    // native itself is kept for wrong arguments.
    return BooleanResult(thread, hit);
}

bool CalcLightMaps(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    POINT_3* light = Argument<POINT_3>(arguments[0]);
    POINT_2* size = Argument<POINT_2>(arguments[3]);
    if (!me || !light || !Argument<POINT_3>(arguments[1]) || !size)
        return false;
    std::string name;
    // Checked after the objects, so a call with a wrong object fails silently and no message about
    // its name appears.
    if (DataNameArgument(arguments[2], "_CalcLightMaps", 0, kMaxLightMapName, name) != NAME_ARGUMENT::kGood)
        return false;
    // Cleared by hand because the function returns the outcome of CalcLightMaps directly and does
    // not pass through NoResult.
    thread->result.Clear();
    return me->CalcLightMaps(light->Get(), name, size->Get());
}

// `_Save` and `_Load`.
template <bool LOAD>
bool FileNative(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    TERRAIN* me = Self<TERRAIN>(self);
    if (!me)
        return false;
    // Used for the message when the name is refused, so that it names the call the script made.
    const char* native = LOAD ? "_Load" : "_Save";
    std::string name;
    if (DataNameArgument(arguments[0], native, 0, kMaxFileName, name) != NAME_ARGUMENT::kGood)
        return false;
    if (!(LOAD ? me->LoadFile(name) : me->SaveFile(name)))
        return false;
    return NoResult(thread);
}

constexpr const char* kShapeHelp = "MeshShape.";
constexpr const char* kTerrainHelp = "Terrain.";

} // namespace

// Each row gives the name, argument count, four argument types padded with NON, result type,
// function and help text. The count must match the types and the indices its function reads, since
// the functions do not check how many arguments they got: `_Hole` has 3 with {OBJ, NUM, BOO, NON}
// and reads arguments[0] to arguments[2].
const NATIVE_ROW TerrainNatives[] = {
    {"_Apply", 1, {OBJ, NON, NON, NON}, NON, ApplyToMesh, "MeshShape. param : DynamicMesh", ""},  // 0
    {"_GetNbVertices", 0, {NON, NON, NON, NON}, NUM, CountNative<&TERRAIN::GetNbVertices>, kShapeHelp, ""},  // 1
    {"_GetNbIndices", 0, {NON, NON, NON, NON}, NUM, CountNative<&TERRAIN::GetNbIndices>, kShapeHelp, ""},  // 2
    {"_SetNbHeighMaps", 2, {NUM, NUM, NON, NON}, NON, SetNbHeighMaps, "Terrain. param : u, v", ""},  // 3
    {"_SetSize", 2, {NUM, NUM, NON, NON}, NON, SetPair<&TERRAIN::sizeU, &TERRAIN::sizeV>, kTerrainHelp, ""},  // 4
    {"_SetPosition", 2, {NUM, NUM, NON, NON}, NON, SetPair<&TERRAIN::posX, &TERRAIN::posY>, kTerrainHelp, ""},  // 5
    {"_Dirty", 0, {NON, NON, NON, NON}, NON, MarkTerrainChanged, kTerrainHelp, ""},  // 6
    {"_Elevate", 3, {OBJ, OBJ, NUM, NON}, NON, BrushNative<&TERRAIN::Elevate>, kTerrainHelp, ""},  // 7
    {"_Erode", 3, {OBJ, OBJ, NUM, NON}, NON, BrushNative<&TERRAIN::Erode>, kTerrainHelp, ""},  // 8
    {"_Randomize", 3, {OBJ, OBJ, NUM, NON}, NON, Randomize, kTerrainHelp, ""},  // 9
    {"_Hole", 3, {OBJ, NUM, BOO, NON}, NON, Hole, kTerrainHelp, ""},  // 10
    {"_SetPhysic", 2, {PID, BOO, NON, NON}, NON, SetPhysic, kTerrainHelp, ""},  // 11
    {"_RayCast", 4, {OBJ, OBJ, OBJ, BOO}, BOO, RayCast, kTerrainHelp, ""},  // 12
    {"_CalcLightMaps", 4, {OBJ, OBJ, STR, OBJ}, NON, CalcLightMaps, kTerrainHelp, ""},  // 13
    {"_Save", 1, {STR, NON, NON, NON}, NON, FileNative<false>, kTerrainHelp, ""},  // 14
    {"_Load", 1, {STR, NON, NON, NON}, NON, FileNative<true>, kTerrainHelp, ""},  // 15
    NATIVE_ROW_END,
};
