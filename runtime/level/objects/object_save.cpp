// The interactive object's save record: 'SUPE' and the scripted object's
// record, then 'DAT_' (the mesh as 'YRSC' with its file and root names or
// 'NRSC', the animation and bitmap names, the transform, crop, intersect
// function, current bitmap, box, rotation, flags, the selected material as
// 'YMAT' and its name or 'NMAT', the node tree), then 'END_'. The playing
// animation is not saved.
//
// What always holds: a load fails at the first bad tag or failed read and
// keeps what it read before; every file name read from the save passes the
// one path rule before anything is loaded, else the load fails with a
// message; values are read into a root before the object takes them, since
// reading may collect. The node tree is written against the object's own
// node as its root: the mesh root hangs there ('SCNE'), so a load hangs it
// there again instead of unlinking it as a node without a listed parent.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "runtime/base/files/data_name.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/files/io.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/objects/object.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"

namespace {

constexpr uint32_t kTagObjectSuper = MakeTag('S', 'U', 'P', 'E');
constexpr uint32_t kTagMesh = MakeTag('Y', 'R', 'S', 'C'), kTagNoMesh = MakeTag('N', 'R', 'S', 'C');
constexpr uint32_t kTagMaterial = MakeTag('Y', 'M', 'A', 'T'), kTagNoMaterial = MakeTag('N', 'M', 'A', 'T');

const char* NameOf(const qzcNamable* object) { return object && object->GetName() ? object->GetName() : ""; }

template <class T>
bool SaveNames(IO& io, const qztPtrArray<T>& list)
{
    bool good = io.WriteULong(uint32_t(list.size()));
    for (int32_t i = 0; i < list.size(); ++i)
        good = io.WriteString(NameOf(list[i])) && good;
    return good;
}

bool WriteFloats(IO& io, std::initializer_list<float> values)
{
    bool good = true;
    for (float value : values)
        good = io.WriteFloat(value) && good;
    return good;
}

bool ReadFloats(IO& io, std::initializer_list<float*> values)
{
    for (float* value : values)
        if (!io.ReadFloat(*value))
            return false;
    return true;
}

// A name of at most `size` - 1 bytes, read as UTF-8 and kept as 8-bit text;
// with `dataName`, one that names something outside the data folder is
// refused with a message.
bool ReadName(IO& io, uint32_t size, bool dataName, std::string& out)
{
    std::vector<char> buffer(size);
    if (!io.ReadString(buffer.data(), size))
        return false;
    const STRING name(buffer.data());
    if (dataName && !IsDataName(name)) {
        DebugPrint("OBJECT : name refused in the save : ");
        DebugPrint(buffer.data());
        DebugPrint("\n");
        return false;
    }
    out = core_natives::Latin1Of(name);
    return true;
}

} // namespace

bool OBJECT::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagObjectSuper);
    good = SCRIPTABLE::Save(io, saved) && good;
    good = io.WriteULong(kTagData) && good;
    if (mesh) {
        // A mesh whose root was missing hangs nothing under the node: the
        // root it asked for is saved, so a load asks for it again.
        const char* root = node && node->GetChildCount() > 0 ? NameOf(node->GetChild(0)) : rootName.c_str();
        good = io.WriteULong(kTagMesh) && io.WriteString(NameOf(mesh.get())) && io.WriteString(root) && good;
    } else {
        good = io.WriteULong(kTagNoMesh) && good;
    }
    good = SaveNames(io, animations) && good;
    good = SaveNames(io, bitmaps) && good;
    good = WriteMatrix3x4(io, matrix) && good;
    good = WriteFloats(io, {crop[0], crop[1], crop[2], crop[3]}) && good;
    good = intersectFunction.Save(io, saved) && good;
    good = io.WriteLong(currentBitmap) && good;
    good = WriteFloats(io, {box.centre.x, box.centre.y, box.centre.z, box.half.x, box.half.y, box.half.z}) && good;
    good = WriteFloats(io, {meshRotation.x, meshRotation.y, meshRotation.z}) && good;
    good = io.WriteBool(attached != 0) && good;
    good = io.WriteBool(visible != 0) && good;
    if (selectedMaterial)
        good = io.WriteULong(kTagMaterial) && io.WriteString(NameOf(selectedMaterial.get())) && good;
    else
        good = io.WriteULong(kTagNoMaterial) && good;
    good = SaveNodeTree(io, nodes, node.get()) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool OBJECT::LoadData(IO& io, VM_THREAD* thread)
{
    uint32_t tag;
    if (!io.ReadULong(tag))
        return false;
    if (tag == kTagMesh) {
        std::string file;
        std::string root;
        // The root names a node of the file, not a file: it passes the
        // same rule as `_LoadMeshSetRoot` gave it (none but its length).
        if (!ReadName(io, kSavedNameSize, true, file) || !ReadName(io, kSavedNameSize, false, root))
            return false;
        LoadMeshSetRoot(file.c_str(), root.c_str());
    } else if (tag != kTagNoMesh) {
        return false;
    }
    uint32_t count;
    std::string name;
    if (!io.ReadULong(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadName(io, kMaxAnimationNameBytes + 1, true, name))
            return false;
        LoadAnimation(name.c_str());
    }
    if (!io.ReadULong(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadName(io, kMaxNameBytes + 1, true, name))
            return false;
        LoadBitmap(name.c_str());
    }
    qzsMatrix3x4 transform;
    float cropRead[4];
    if (!ReadMatrix3x4(io, transform) || !ReadFloats(io, {&cropRead[0], &cropRead[1], &cropRead[2], &cropRead[3]}))
        return false;
    matrix.set(transform);
    std::copy(cropRead, cropRead + 4, crop);
    FIRST_REFERENCE_DATA function;
    if (!function.value.Load(io, thread))
        return false;
    {
        SCRIPT_LOCKED locked;
        intersectFunction.Clear();
        intersectFunction.MoveFrom(function.value);
    }
    bool attachedRead;
    bool visibleRead;
    if (!io.ReadLong(currentBitmap) ||
        !ReadFloats(io, {&box.centre.x, &box.centre.y, &box.centre.z, &box.half.x, &box.half.y, &box.half.z}) ||
        !ReadFloats(io, {&meshRotation.x, &meshRotation.y, &meshRotation.z}) || !io.ReadBool(attachedRead) ||
        !io.ReadBool(visibleRead) || !io.ReadULong(tag))
        return false;
    attached = attachedRead ? 1 : 0;
    visible = visibleRead ? 1 : 0;
    if (tag == kTagMaterial) {
        std::string material;
        if (!ReadName(io, kSavedNameSize, false, material))
            return false;
        selectedMaterial = nullptr;
        for (int32_t i = 0; i < nodes.size() && !selectedMaterial; ++i)
            if (IsDrawableObject(nodes[i]))
                selectedMaterial = FindMaterialByName(static_cast<qzcObject*>(nodes[i]), material.c_str());
    } else if (tag != kTagNoMaterial) {
        return false;
    }
    return LoadNodeTree(io, nodes, node.get());
}

NATIVE_OBJECT* OBJECT::Load(IO& io, VM_THREAD* thread)
{
    return LoadParts(io, thread, kTagObjectSuper, [this](IO& in, VM_THREAD* reader) { return LoadData(in, reader); });
}
