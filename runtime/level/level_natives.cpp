// The "Level" natives of the level's mesh files and named nodes.
//
// What always holds: see level_natives.h. Messages go through DebugPrint;
// a row that fails leaves the node and the level unchanged.
#include "runtime/level/level_natives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/level.h"
#include "runtime/level/level_native_support.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

// Lets scripts list, load and drop a level's mesh files and read or change the nodes those files
// bring in. A typical row checks its arguments, takes the level from the native object, finds the
// node by name through FindMesh and then reads it, changes it or hands the work to the level. The
// return value tells whether the row succeeded, while the answer itself travels in thread->result,
// so a missing node can be a plain false in one row and a failure in another. The rows keep no
// state of their own: files live in the level's records, named nodes in its registry and touched
// nodes in changedNodes.
constexpr float kDegrees = 3.1415927f / 180.0f;

using namespace level_natives;

// The registered node of the name, or for "static" the first static node.
qzcNode* NodeOrStatic(LEVEL* level, const STRING& name)
{
    // The first static node wins over a registered node that happens to be called "static".
    // Without any static node the word is looked up like every other name, so callers must still
    // test for null.
    if (name.EqualsText("static") && level->FirstStatic())
        return level->FirstStatic();
    return level->FindMesh(name);
}

// Shared body of SetNodeCastShadow and SetNodeReceiveShadows, which differ only in the flag they
// pass. It looks in the registry alone, so "static" does not stand for the first static node here.
bool SetShadowFlag(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, uint32_t flag)
{
    const STRING* name = TextArgument(arguments[0]);
    bool on = false;
    if (!name || !GetBoolean(arguments[1], on))
        return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("No node with name: ", *name);
        return false;
    }
    // A node that fails this class test keeps its flags and only causes a warning. The row still
    // succeeds, so a script cannot tell from the outcome that nothing was set.
    if (qzIsKindOf(node->Class(), 12))
        node->SetFlag(flag, on ? 1 : 0);
    else {
        DebugPrint("WARNING : :");
        DebugPrint(node->GetName());
        DebugPrint("isn't an object!!!\n");
    }
    return true;
}

// The file name argument of a mesh or map row: a text naming a file inside
// the data folder that fits the level's name buffer; a refused name is
// named in a message.
const STRING* LevelFileArgument(const SCRIPT_VALUE& value, const char* native)
{
    std::string checked;
    // The buffer limit is tested here, before the level sees the name, and kGood is the one
    // outcome that lets the row go on.
    if (DataNameArgument(value, native, 0, LEVEL::kMaxNameBytes, checked) != NAME_ARGUMENT::kGood)
        return nullptr;
    // The caller gets the text of the argument itself, since the string filled by the check ends
    // with this function.
    return TextArgument(value);
}

// Answers the names of the given nodes, in order, as a list.
bool ResultNodeNames(VM_THREAD* thread, const qztPtrArray<qzcNode>& nodes)
{
    // The list is made even when there are no nodes, so a script gets an empty list and not a
    // missing answer.
    LIST& list = NewResultList(thread);
    for (int32_t i = 0; i < nodes.size(); ++i)
        AppendText(list, nodes[i]->GetName());
    return true;
}

} // namespace

namespace level_natives {

bool SetMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = LevelFileArgument(arguments[0], "_SetMesh");
    // The name is checked before the scene, so a refused name is reported even on a level that has
    // no scene. A missing scene fails without a message.
    if (!name || !SceneOf(LevelOf(self)))
        return false;
    // The level's own outcome becomes the row's, so a load it reports as failed fails the script
    // call too.
    return LevelOf(self)->SetMesh(*name);
}

bool AddMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = LevelFileArgument(arguments[0], "_AddMesh");
    if (!name || !SceneOf(LevelOf(self)))
        return false;
    return LevelOf(self)->AddMesh(*name);
}

bool GetMeshName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LEVEL* level = LevelOf(self);
    // Leaving before the result is touched keeps records[0] from being read on a level without
    // files. With several files only the first one's name is answered.
    if (level->records.empty())
        return false;
    NewResultText(thread).AppendUtf8(level->records[0]->scene->GetName());
    DebugPrint("OBSOLETE\n");
    return true;
}

bool SetMap(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = LevelFileArgument(arguments[0], "_SetMap");
    if (!name || !SceneOf(LevelOf(self)))
        return false;
    // No outcome is passed on: once the name and the scene are accepted, the row reports success.
    LevelOf(self)->SetMap(*name);
    return true;
}

bool SetLocalMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = LevelFileArgument(arguments[0], "_SetLocalMesh");
    if (!name || !SceneOf(LevelOf(self)))
        return false;
    // As in SetMap, the row succeeds as soon as the call has been made.
    LevelOf(self)->SetLocalMesh(*name);
    return true;
}

bool RemoveMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    // A wrong argument type and a level that refuses the removal both end as the same failure.
    return name && LevelOf(self)->RemoveMesh(*name);
}

bool IsMeshExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    bool found = false;
    // Once one record matches, the short circuit skips the name comparison for the rest. A level
    // without files answers false, which is still a successful call.
    for (MESH_RECORD* record : LevelOf(self)->records)
        found = found || LEVEL::IsRecordNamed(*record, *name);
    SetResultBoolean(thread, found);
    return true;
}

bool ListMesh(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LIST& list = NewResultList(thread);
    for (MESH_RECORD* record : LevelOf(self)->records)
        AppendText(list, record->scene->GetName());
    return true;
}

bool EditMode(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*)
{
    DebugPrint("OBSOLETE\n");
    return false;
}

// For table rows that only have to succeed: it reads no argument and leaves the result as it was.
bool ReturnTrue(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return true; }

bool Link(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* node = TextArgument(arguments[0]);
    // The second argument is read only if the first was a text, so the single null test on parent
    // covers both.
    const STRING* parent = node ? TextArgument(arguments[1]) : nullptr;
    if (!parent)
        return false;
    // A refused link is answered as false and the row succeeds, unlike Unlink, where the level's
    // refusal fails the row.
    SetResultBoolean(thread, LevelOf(self)->Link(*node, *parent));
    return true;
}

bool Unlink(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Unlink has no answer to give, so the result is emptied to keep an earlier call's value from
    // showing through.
    thread->result.Clear();
    return LevelOf(self)->Unlink(*name);
}

bool GetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // Made before the name is looked up, so the failing paths below leave an empty list in the
    // result.
    LIST& list = NewResultList(thread);
    // The word is refused before any lookup, so even a registered node of that name gets no
    // position here.
    if (name->EqualsText("static")) {
        DebugPrint("Can't get static mesh position !!! ");
        return false;
    }
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("LEVEL LINK : Node doesn't exist!!!", *name);
        return false;
    }
    // This is the origin of the node transform. GetNodeMatrix reads the xform transform instead,
    // so the two rows should not be treated as interchangeable.
    const qzsPoint3f& o = node->GetNodeTM().o();
    AppendFloat(list, o.x);
    AppendFloat(list, o.y);
    AppendFloat(list, o.z);
    return true;
}

bool GetNodesPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    NewResultList(thread);
    DebugPrint(name->EqualsText("static") ? "Can't get static mesh position !!! " : "Not implemented yet !!!\n");
    return false;
}

// The vertex positions of a registered node's mesh: an object's extended or
// stream mesh; null for any other node or mesh (none the level can read).
const qztArray<qzsPoint3f>* NodeVertices(qzcNode* node)
{
    // The class test has to come before the cast below, because GetMesh exists only on objects. A
    // null node is accepted and gives null.
    if (!node || !qzIsKindOf(node->Class(), qzCLASS_Object))
        return nullptr;
    return qzMeshPositions(static_cast<qzcObject*>(node)->GetMesh());
}

// The vertex rows' missing-node message: the name follows the line as is.
void PrintNoVertexNode(const STRING& name)
{
    DebugPrint("Errr : Node doesn't exist\n");
    // The converted name is a temporary that lives until the end of this statement, so its pointer
    // is good for this call only.
    DebugPrint(core_natives::Latin1Of(name).c_str());
}

bool GetNodeVertexCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    thread->result.Clear();
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNoVertexNode(*name);
        return false;
    }
    const qztArray<qzsPoint3f>* vertices = NodeVertices(node);
    // A node that is there but has no readable vertices counts as 0 and succeeds. Only a missing
    // node fails.
    SetResultInteger(thread, vertices ? vertices->size() : 0);
    return true;
}

bool GetNodeVertex(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    int32_t index = 0;
    if (!name || !GetInteger(arguments[1], index))
        return false;
    thread->result.Clear();
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNoVertexNode(*name);
        return false;
    }
    if (!qzIsKindOf(node->Class(), qzCLASS_Object)) {
        DebugPrint("Errr : vertex index doesn't exist\n");
        return true;
    }
    const qztArray<qzsPoint3f>* vertices = NodeVertices(node);
    // Null vertices are tested first because size() is read from them. With 8 vertices the indexes
    // 0 to 7 pass, while -1 and 8 are refused.
    if (!vertices || index < 0 || index >= vertices->size()) {
        DebugPrint("Errr : vertex index doesn't exist\n");
        return false;
    }
    // Stored positions are relative to the object, so the object transform is applied before they
    // are answered. The array itself is not changed.
    const qzsPoint3f world = (*vertices)[index] * node->GetObjectTM();
    LIST& list = NewResultList(thread);
    AppendFloat(list, world.x);
    AppendFloat(list, world.y);
    AppendFloat(list, world.z);
    return true;
}

bool TurnNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float a = 0, b = 0, c = 0;
    if (!name || !GetFloat(arguments[1], a) || !GetFloat(arguments[2], b) || !GetFloat(arguments[3], c))
        return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("Node doesn't exist", *name);
        return false;
    }
    // Works on a copy of the present transform, so the turn adds to what the node already has: two
    // calls with 45 degrees about x alone give 90.
    qzsMatrix3x4 m = node->GetXformTM();
    // Scripts give degrees and the matrix takes radians, so 90 becomes about 1.5708. Turns about
    // different axes do not commute, so changing the order x, y, z would change the pose for the
    // same arguments.
    m.preRotateX(a * kDegrees);
    m.preRotateY(b * kDegrees);
    m.preRotateZ(c * kDegrees);
    node->SetXformTM(m);
    return true;
}

bool LinkToScene(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    // The scene is tested before the node is looked up, so a level without one fails silently,
    // whatever the name.
    if (!name || !SceneOf(LevelOf(self)))
        return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        PrintNamed("Node doesn't exist", *name);
        return false;
    }
    LevelOf(self)->GetScene()->AttachNode(node);
    return true;
}

bool PrintNodeList(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    DebugPrint("\n\n********* LEVEL NODE LIST *****************\n\n");
    for (MESH_RECORD* record : LevelOf(self)->records)
        for (int32_t i = 0; i < record->nodes.size(); ++i) {
            qzcNode* node = record->nodes[i];
            std::string line;
            // One dot for each ancestor shows the depth: a node whose parent has one parent of its
            // own prints as "..name".
            for (qzcNode* up = node->GetParent(); up; up = up->GetParent())
                line += '.';
            line += node->GetName();
            line += '\n';
            DebugPrint(line.c_str());
        }
    return true;
}

bool SetNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    bool on = false;
    if (!name || !GetBoolean(arguments[1], on))
        return false;
    qzcNode* node = NodeOrStatic(LevelOf(self), *name);
    if (!node) {
        DebugPrint("Node one doesn't exist!!!");
        return false;
    }
    // RecordChanged is called before the switch and without comparing states, so it also runs when
    // the node already has the visibility asked for.
    LevelOf(self)->RecordChanged(node);
    node->EnableVisibility(on ? 1 : 0);
    return true;
}

bool SetHierarchicalNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    bool on = false;
    if (!name || !GetBoolean(arguments[1], on))
        return false;
    qzcNode* node = NodeOrStatic(LevelOf(self), *name);
    if (!node) {
        DebugPrint("Node one doesn't exist!!!");
        return false;
    }
    // The whole change is left to the level here; unlike SetNodeVisible, this row makes no
    // RecordChanged call itself.
    LevelOf(self)->SetHierarchicalNodeVisible(node, on);
    return true;
}

bool DisplayBackground(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    if (!GetBoolean(arguments[0], on))
        return false;
    LEVEL_SCENE* scene = SceneOf(LevelOf(self));
    if (!scene)
        return false;
    // Switching off only takes the background out of the engine scene. The level keeps its own
    // hold on it, so a later call can put it back; if the level has none, switching on sets null
    // as well.
    scene->GetEngineScene()->SetBackground(on ? LevelOf(self)->background.get() : nullptr);
    return true;
}

// Every animated texture in the first 8 slots of the materials of the
// files' registered objects runs again on the first clock of its file's
// scene (a file without a clock leaves the texture its own). The arguments
// are not read.
bool ReinitAnimatedTextures(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    constexpr int32_t kSlots = 8;
    for (MESH_RECORD* record : LevelOf(self)->records) {
        qzcScene* file = record->scene.get();
        // The count is tested before clock 0 is asked for, and a null clock is carried on as "keep
        // the texture's own".
        qzcClock* clock = file && file->GetClockCount() > 0 ? file->GetClock(0) : nullptr;
        for (int32_t n = 0; n < record->nodes.size(); ++n) {
            qzcNode* node = record->nodes[n];
            if (!qzIsKindOf(node->Class(), qzCLASS_Object))
                continue;
            qztPtrArray<qzcMaterial>& materials = static_cast<qzcObject*>(node)->GetMaterials();
            for (int32_t m = 0; m < materials.size(); ++m) {
                qzcMaterial* material = materials[m];
                // A material with 12 textures is read up to slot 7 and one with 3 up to slot 2. An
                // empty material entry gives 0 slots and is passed over.
                const int32_t slots = material ? std::min(kSlots, material->GetTextureCount()) : 0;
                for (int32_t slot = 0; slot < slots; ++slot) {
                    qzcBaseTexture* texture = material->GetTexture(slot);
                    if (!texture || !qzIsKindOf(texture->Class(), qzCLASS_TextureAnimated))
                        continue;
                    auto* animated = static_cast<qzcTextureAnimated*>(texture);
                    // The order matters: the texture's graphics are released first, the clock is
                    // changed while they are down, and InitGfx then sets them up with the new
                    // clock in place.
                    animated->ReleaseGfx(1, nullptr);
                    if (clock)
                        animated->SetClock(clock);
                    animated->InitGfx(1, nullptr);
                }
            }
        }
    }
    return true;
}

bool ListNode(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return ResultNodeNames(thread, LevelOf(self)->registry);
}

bool GetNodeOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        DebugPrint("Node one doesn't exist!!!");
        return false;
    }
    // Taken as a 3x3 matrix, the transform loses its translation, so the products below turn a
    // direction and do not move a point.
    const qzsMatrix3x3& rotation = node->GetNodeTM();
    qzsPoint3f f = qzsPoint3f(0.0f, 1.0f, 0.0f) * rotation;
    // A scaled node gives a direction that is not of length 1, which acos below could not use. A
    // zero length is left alone to avoid dividing by zero; f.y is then 0 and the answer 90.
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (length > 0.0f)
        f = f * (1.0f / length);
    if (IsDebugKeyDown()) {
        const qzsPoint3f at = node->GetNodeTM().o();
        // Two end points make one line, from the node's origin along its turned y axis. This
        // direction is not normalized, so the line is 100 long only for an unscaled node.
        const qzsPoint3f ends[2] = {at, at + qzsPoint3f(0.0f, 100.0f, 0.0f) * rotation};
        DebugDrawLines(ends, 1, qzsColor32(1.0f, 0.0f, 0.0f));
    }
    // The clamp keeps rounding from pushing f.y just past 1 or -1, where acos gives no number.
    float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, f.y))) * 180.0f / 3.1415927f;
    // acos covers only 0 to 180, so the sign of x picks the side. A direction of (-1, 0, 0)
    // answers 90, (1, 0, 0) gives 360 - 90 = 270, and (0, 1, 0) stays 0.
    if (f.x > 0.0f)
        angle = 360.0f - angle;
    thread->result.Clear();
    thread->result.SetFloat(angle);
    return true;
}

bool IsNodeExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    // A missing node is the answer false here and not a failure. Only registered names count, so
    // "static" is not replaced by the first static node.
    SetResultBoolean(thread, LevelOf(self)->FindMesh(*name) != nullptr);
    return true;
}

bool IsNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcNode* node = NodeOrStatic(LevelOf(self), *name);
    if (!node) {
        PrintNamed("Node doesn't exist\n", *name);
        return false;
    }
    // A missing node has already failed above, so false here means a node that exists and is
    // hidden.
    SetResultBoolean(thread, node->IsVisible() != 0);
    return true;
}

bool SetReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    bool on = false;
    if (!GetBoolean(arguments[0], on))
        return false;
    const qztPtrArray<qzcNode>& registry = LevelOf(self)->registry;
    for (int32_t i = 0; i < registry.size(); ++i)
        registry[i]->PropagateFlag(qzNODE_RECEIVE_SHADOWS, on ? 1 : 0);
    return true;
}

bool GetChangedNodes(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The list is only read, not emptied, so asking twice in a row gives the same names.
    return ResultNodeNames(thread, LevelOf(self)->changedNodes);
}

bool GetNodeParent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    thread->result.Clear();
    qzcNode* node = NodeOrStatic(LevelOf(self), *name);
    if (!node) {
        PrintNamed("Node doesn't exist!!!", *name);
        return false;
    }
    // The answer has three forms that scripts must tell apart: nil for no parent, the boolean 1
    // for a parent of the class tested below, and otherwise the parent's name.
    qzcNode* parent = node->GetParent();
    if (!parent)
        thread->result.type = TYPE_NIL;  // cleared above: an empty nil
    else if (qzIsKindOf(parent->Class(), 8))
        thread->result.SetBoolean(1);
    else
        NewResultText(thread).AppendUtf8(parent->GetName());
    return true;
}

bool GetNodeMatrix(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    LIST& list = NewResultList(thread);
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        // A static node that is not registered under this name has no matrix to give, so the row
        // succeeds with an empty list. Callers should check the length before reading twelve
        // numbers.
        if (name->EqualsText("static") && LevelOf(self)->FirstStatic())
            return true;
        PrintNamed("Node doesn't exist!!!", *name);
        return false;
    }
    const qzsMatrix3x4& m = node->GetXformTM();
    const qzsPoint3f rows[3] = {m.i(), m.j(), m.k()};
    // The matrix is written axis by axis across the three rows: i.x, j.x, k.x, then i.y, j.y, k.y,
    // then the z values, and last the origin. Position 1 of the list is therefore j.x and position
    // 3 is i.y. SetNodeMatrix reads the same order, so the two must change together.
    for (int axis = 0; axis < 3; ++axis)
        for (const qzsPoint3f& row : rows)
            AppendFloat(list, row[axis]);
    for (int axis = 0; axis < 3; ++axis)
        AppendFloat(list, m.o()[axis]);
    return true;
}

bool SetNodeMatrix(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name || arguments[1].type != TYPE_LIST)
        return false;
    thread->result.Clear();
    float columns[4][3];
    // The twelve numbers are read in threes from positions 0, 3, 6 and 9. All are read before the
    // node is looked up, so a bad list fails with nothing moved.
    for (int t = 0; t < 4; ++t)
        if (!ListToPoint3(arguments[1], columns[t], t * 3))
            return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node) {
        // For an unregistered static node the matrix is accepted and dropped: the row succeeds and
        // nothing moves.
        if (name->EqualsText("static") && LevelOf(self)->FirstStatic())
            return true;
        DebugPrint("Node doesn't exist!!!");
        return false;
    }
    qzsMatrix3x4 m;
    // Pointers to the matrix's own rows let the loop below write into m while undoing
    // GetNodeMatrix's order. Number 3 of the list is columns[1][0] and lands in i.y.
    qzsPoint3f* rows[3] = {&m.i(), &m.j(), &m.k()};
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row)
            (*rows[row])[axis] = columns[axis][row];
    m.o() = qzsPoint3f(columns[3][0], columns[3][1], columns[3][2]);
    // The node's PRS is set to null before the matrix goes in, so the given matrix is what the
    // node holds when Update runs.
    node->SetPRS(nullptr);
    node->SetXformTM(m);
    // Only the moved node and the nodes below it: updating the whole tree
    // would mark every node changed and have the renderers take up a
    // still scene again every frame.
    node->Update(1);
    return true;
}

bool RemoveNode(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    qzcNode* node = LevelOf(self)->FindMesh(*name);
    if (!node)
        return false;
    // The name is read from the node that was found. A static node that is not registered never
    // gets this far, as the failed lookup above ends the row without a message.
    if (std::strcmp(node->GetName(), "static") == 0) {
        DebugPrint("Can't remove a node !!!\n");
        return false;
    }
    LevelOf(self)->ForgetNode(node);
    return true;
}

bool SetNodeCastShadow(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetShadowFlag(arguments, thread, self, qzNODE_CAST_SHADOWS);
}

bool SetNodeReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetShadowFlag(arguments, thread, self, qzNODE_RECEIVE_SHADOWS);
}

} // namespace level_natives
