// The level's save stream: 'SUPE' and the scripted object's record; 'DAT_'
// with the names of the mesh files (in record order), the animation files
// and their fold flags (in index order), the sound holder, the on-frame
// function list, the selected material ('YMAT' and its name, or 'NMAT'),
// the node tree, the animation plays, the path finder, the spawn cursor,
// the placement points, the current zone index, the zones, the paths, the
// timelines (each followed by 'YANI' and its animation's name, or 'NANI'),
// the node modifier, its user matrices and the free camera; 'DAT2' with
// the animated texture links (texture name, animation name); 'END_'. All
// numbers little-endian; texts are 8-bit bytes and a 0.
//
// What always holds: a load stops at the first failed read, unknown tag
// (but in an animation play record, whose unknown tags are skipped, the
// word alone), count over its limit, index outside its array, name outside the data
// folders, missing object or object of another class (by its class
// registration), prints why ("Level refused: ...") and answers null; what
// it read before stays in the level. Arena objects read from the stream
// are stored in the level as soon as they are checked (the next read may
// collect, and the level's marking keeps what it holds). Main thread only.
#include <string>
#include <vector>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/animation_frames.h"
#include "runtime/navigation/displayable.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/sound/script/sound_native_object.h"

namespace {

constexpr uint32_t kTagSuper = MakeTag('S', 'U', 'P', 'E');
constexpr uint32_t kTagLinks = MakeTag('D', 'A', 'T', '2');
constexpr uint32_t kTagMaterial = MakeTag('Y', 'M', 'A', 'T'), kTagNoMaterial = MakeTag('N', 'M', 'A', 'T');
constexpr uint32_t kTagAnimation = MakeTag('Y', 'A', 'N', 'I'), kTagNoAnimation = MakeTag('N', 'A', 'N', 'I');
// A saved text with its terminating zero: at most this many bytes are read.
constexpr uint32_t kNameBytes = 260;
constexpr uint32_t kLinkNameBytes = 256;
// The node name of a play without a node.
constexpr const char* kNoNode = "____NULL____";
// The most records of each kind a load accepts.
constexpr uint32_t kMaxSavedMeshes = 1u << 12;
constexpr uint32_t kMaxSavedAnimations = 1u << 16;
constexpr uint32_t kMaxSavedPlays = 1u << 16;
constexpr uint32_t kMaxSavedItems = 1u << 20;
constexpr uint32_t kMaxSavedLinks = 1u << 16;

bool Refuse(const std::string& why)
{
    DebugPrint(("Level refused: " + why + "\n").c_str());
    return false;
}

const char* NameOf(const qzcNamable* object) { return object && object->GetName() ? object->GetName() : ""; }

bool ReadCount(IO& io, uint32_t limit, const char* what, uint32_t& count)
{
    if (!io.ReadULong(count))
        return Refuse(std::string("the stream ends before the count of ") + what);
    return count <= limit || Refuse(std::string("too many ") + what);
}

// A text of at most `size` bytes with its zero.
bool ReadText(IO& io, uint32_t size, const char* what, std::string& out)
{
    std::vector<char> buffer(size);
    if (!io.ReadString(buffer.data(), size))
        return Refuse(std::string("the stream ends in ") + what);
    out = buffer.data();
    return true;
}

bool ReadTag(IO& io, const char* where, uint32_t& tag)
{
    return io.ReadULong(tag) || Refuse(std::string("the stream ends before ") + where);
}

bool RefuseTag(uint32_t tag, const char* where)
{
    std::string why = "unknown tag ";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(tag >> shift);
        why += (c >= 32 && c < 127) ? c : '?';
    }
    return Refuse(why + " " + where);
}

// The object the stream holds next, when it is of the class registered.
NATIVE_OBJECT* ReadObjectOf(IO& io, VM_THREAD* thread, const CLASS_REGISTRATION* registration, const char* what)
{
    NATIVE_OBJECT* object = LoadObject(&io, thread);
    if (!object || object->GetClassRegistration() != registration) {
        Refuse(std::string(what) + (object ? " is of another class" : " is missing"));
        return nullptr;
    }
    return object;
}

// Reads a count of objects of the class, each appended to the list.
template <class T>
bool ReadItems(IO& io, VM_THREAD* thread, const CLASS_REGISTRATION* registration, const char* what,
               std::vector<T*>& list)
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedItems, what, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        NATIVE_OBJECT* object = ReadObjectOf(io, thread, registration, what);
        if (!object)
            return false;
        list.push_back(static_cast<T*>(object));
    }
    return true;
}

template <class T>
bool SaveItems(IO& io, FIRST_REFERENCE_LIST* saved, const std::vector<T*>& list)
{
    bool good = io.WriteULong(uint32_t(list.size()));
    for (T* item : list)
        good = SaveObject(item, &io, saved) && good;
    return good;
}

} // namespace

qzcMaterial* FindMaterialInObjects(const char* name, const qztPtrArray<qzcNode>& nodes)
{
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (IsDrawableObject(nodes[i]))
            if (qzcMaterial* found = FindNodeInList(name, static_cast<qzcObject*>(nodes[i])->GetMaterials()))
                return found;
    return nullptr;
}

// ---- writing

bool LEVEL::SaveAnimationPlay(const ANIMATION_PLAY& play, IO& io) const
{
    bool good = io.WriteULong(kTagData);
    good = io.WriteString(NameOf(play.animation.get())) && good;
    good = io.WriteString(play.node ? NameOf(play.node.get()) : kNoNode) && good;
    good = io.WriteLong(play.slot) && good;
    good = io.WriteFloat(play.previousFrame) && good;
    good = io.WriteLong(int32_t(play.start)) && good;
    good = io.WriteFloat(play.currentFrame) && good;
    good = io.WriteLong(int32_t(play.end)) && good;
    for (uint8_t flag : {play.reverse, play.loop, play.finished, play.paused})
        good = io.WriteBool(flag != 0) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool LEVEL::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuper);
    good = SCRIPTABLE::Save(io, saved) && good;
    good = io.WriteULong(kTagData) && good;
    good = io.WriteULong(uint32_t(records.size())) && good;
    for (const MESH_RECORD* record : records)
        good = io.WriteString(NameOf(record->scene.get())) && good;
    good = io.WriteULong(uint32_t(animationNames.size())) && good;
    for (size_t i = 0; i < animationNames.size(); ++i)
        good = io.WriteString(animationNames[i].c_str()) && io.WriteBool(animationFolds[i] != 0) && good;
    good = SaveObject(soundObject, &io, saved) && good;
    good = animationFunctions.Save(io, saved) && good;
    if (selectedMaterial)
        good = io.WriteULong(kTagMaterial) && io.WriteString(NameOf(selectedMaterial.get())) && good;
    else
        good = io.WriteULong(kTagNoMaterial) && good;
    good = SaveNodeTree(io, registry, scene ? scene->GetEngineScene() : nullptr) && good;
    good = io.WriteULong(uint32_t(animationPlays.size())) && good;
    for (const ANIMATION_PLAY& play : animationPlays)
        good = SaveAnimationPlay(play, io) && good;
    good = SaveObject(pathFinder, &io, saved) && good;
    good = io.WriteULong(spawnCursor) && good;
    good = SaveItems(io, saved, placementPoints) && good;
    good = io.WriteULong(uint32_t(currentZone)) && good;
    good = SaveItems(io, saved, zones) && good;
    good = SaveItems(io, saved, paths) && good;
    good = io.WriteULong(uint32_t(timelines.size())) && good;
    for (TIMELINE* timeline : timelines) {
        good = SaveObject(timeline, &io, saved) && good;
        if (timeline->animation)
            good = io.WriteULong(kTagAnimation) && io.WriteString(NameOf(timeline->animation.get())) && good;
        else
            good = io.WriteULong(kTagNoAnimation) && good;
    }
    good = SaveObject(nodeModifier, &io, saved) && good;
    good = (nodeModifier ? nodeModifier->SaveUserMatrices(io, registry) : io.WriteULong(kTagEnd)) && good;
    good = freeCamera.Save(io, saved) && good;
    good = io.WriteULong(kTagLinks) && good;
    good = io.WriteULong(uint32_t(animatedTextureLinks.size() + pendingTextureLinks.size())) && good;
    for (const ANIMATED_TEXTURE_LINK& link : animatedTextureLinks)
        good = io.WriteString(NameOf(link.texture.get())) && io.WriteString(NameOf(link.animation.get())) && good;
    for (const PENDING_TEXTURE_LINK& link : pendingTextureLinks)
        good = io.WriteString(link.texture.c_str()) &&
               io.WriteString(animationNames[size_t(link.animation)].c_str()) && good;
    return io.WriteULong(kTagEnd) && good;
}

// ---- reading

namespace {

// The index of the animation of that exact name, or -1.
int32_t AnimationIndex(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    return -1;
}

// The steps of the 'DAT_' part, each false after saying why.
class LEVEL_READER {
public:
    LEVEL_READER(LEVEL& level, IO& io, VM_THREAD* thread) : level(level), io(io), thread(thread) {}

    bool Data()
    {
        return Meshes() && Animations() && SoundAndFunctions() && Material() && NodeTree() && Plays() &&
               PathFinderAndItems() && Timelines() && Modifier() && Camera();
    }
    bool Links();

private:
    bool Meshes();
    bool Animations();
    bool SoundAndFunctions();
    bool Material();
    bool NodeTree();
    bool Plays();
    bool PathFinderAndItems();
    bool Timelines();
    bool Modifier();
    bool Camera() { return level.freeCamera.Load(io, thread) || Refuse("the free camera"); }
    // The loaded scene of the animation of that index; false after saying
    // why when its file cannot be loaded.
    bool Loaded(int32_t index, qzcScene*& out)
    {
        out = level.LoadedAnimation(index);
        return out || Refuse("the animation file " + level.animationNames[size_t(index)] + " cannot be loaded");
    }

    LEVEL& level;
    IO& io;
    VM_THREAD* thread;
};

bool LEVEL_READER::Meshes()
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedMeshes, "meshes", count))
        return false;
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadText(io, kNameBytes, "a mesh name", name))
            return false;
        const STRING text(name.c_str());
        if (!IsDataName(text))
            return Refuse("the mesh name " + name + " leaves the data folders");
        // A file that cannot be loaded only prints the mesh messages.
        if (i == 0)
            level.SetMesh(text);
        else
            level.AddMesh(text);
    }
    return true;
}

bool LEVEL_READER::Animations()
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedAnimations, "animations", count))
        return false;
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        bool fold;
        if (!ReadText(io, kNameBytes, "an animation name", name))
            return false;
        if (!io.ReadBool(fold))
            return Refuse("the stream ends in the fold flag of " + name);
        if (!IsDataName(name.c_str()))
            return Refuse("the animation name " + name + " leaves the data folders");
        // The indices that plays, functions and links name must stay those
        // of the save.
        if (level.LoadAnimation(name, fold) < 0)
            return Refuse("the animation file " + name + " cannot be registered");
    }
    return true;
}

bool LEVEL_READER::SoundAndFunctions()
{
    NATIVE_OBJECT* sound = ReadObjectOf(io, thread, SOUND_NATIVE_OBJECT::Registration(), "the sound holder");
    if (!sound)
        return false;
    level.soundObject = static_cast<SOUND_NATIVE_OBJECT*>(sound);
    if (!level.animationFunctions.Load(io, thread))
        return Refuse("the animation function list");
    if (level.animationFunctions.Count() != uint32_t(level.GetAnimationCount()))
        return Refuse("the animation function list does not hold one value per animation");
    return true;
}

bool LEVEL_READER::Material()
{
    uint32_t tag;
    if (!ReadTag(io, "the selected material", tag))
        return false;
    if (tag == kTagNoMaterial) {
        level.selectedMaterial = nullptr;
        return true;
    }
    if (tag != kTagMaterial)
        return RefuseTag(tag, "in the selected material's place");
    std::string name;
    if (!ReadText(io, kNameBytes, "the selected material's name", name))
        return false;
    level.selectedMaterial = FindMaterialInObjects(name.c_str(), level.registry);
    return true;
}

bool LEVEL_READER::NodeTree()
{
    qzcNode* root = level.scene ? level.scene->GetEngineScene() : nullptr;
    return LoadNodeTree(io, level.registry, root) || Refuse("the node tree");
}

bool LEVEL_READER::Plays()
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedPlays, "animation plays", count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ANIMATION_PLAY play;
        if (!level.LoadAnimationPlay(play, io))
            return false;
        if (play.node)
            qzSetAnimation(play.node.get(), play.animation.get());
        // The clock resumes where the play stood.
        if (qzcClock* clock = FirstClock(play.animation.get()))
            clock->SetCurrentFrame(play.currentFrame);
        level.animationPlays.push_back(play);
    }
    return true;
}

bool LEVEL_READER::PathFinderAndItems()
{
    NATIVE_OBJECT* finder = ReadObjectOf(io, thread, &PathFindingRegistration, "the path finder");
    if (!finder)
        return false;
    level.pathFinder = static_cast<PATH_FINDING*>(finder);
    level.pathFinder->level = &level;
    level.pathFinder->physic = level.scene ? level.scene->GetPhysic() : nullptr;
    if (!io.ReadULong(level.spawnCursor))
        return Refuse("the stream ends before the spawn cursor");
    const size_t firstPoint = level.placementPoints.size();
    const bool points = ReadItems(io, thread, &PlacementPointRegistration, "placement points", level.placementPoints);
    for (size_t i = firstPoint; i < level.placementPoints.size(); ++i)
        RegisterDisplayable(level.placementPoints[i]);
    if (!points)
        return false;
    uint32_t current;
    if (!io.ReadULong(current))
        return Refuse("the stream ends before the current zone");
    const size_t firstZone = level.zones.size();
    const bool zones = ReadItems(io, thread, &ZoneRegistration, "zones", level.zones);
    for (size_t i = firstZone; i < level.zones.size(); ++i) {
        RegisterDisplayable(level.zones[i]);
        level.NoteZoneHitId(level.zones[i]);
    }
    level.ZonesChanged();
    if (!zones)
        return false;
    if (int32_t(current) < -1 || (int32_t(current) >= 0 && current >= level.zones.size()))
        return Refuse("the current zone is not one of the zones");
    level.currentZone = int32_t(current);
    return ReadItems(io, thread, &PathRegistration, "paths", level.paths);
}

bool LEVEL_READER::Timelines()
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedItems, "timelines", count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        NATIVE_OBJECT* timeline = ReadObjectOf(io, thread, &TimelineRegistration, "a timeline");
        if (!timeline)
            return false;
        level.timelines.push_back(static_cast<TIMELINE*>(timeline));
        uint32_t tag;
        if (!ReadTag(io, "a timeline's animation", tag))
            return false;
        if (tag == kTagNoAnimation)
            continue;
        if (tag != kTagAnimation)
            return RefuseTag(tag, "in a timeline's animation place");
        std::string name;
        if (!ReadText(io, kNameBytes, "a timeline's animation name", name))
            return false;
        const int32_t index = AnimationIndex(level.animationNames, name);
        qzcScene* animation = nullptr;
        if (index >= 0 && !Loaded(index, animation))
            return false;
        // A name that is none of the level's animations gives none.
        level.timelines.back()->SetAnimation(animation);
    }
    return true;
}

bool LEVEL_READER::Modifier()
{
    NATIVE_OBJECT* read = ReadObjectOf(io, thread, NODE_MODIFIER::Registration(), "the node modifier");
    if (!read)
        return false;
    auto* modifier = static_cast<NODE_MODIFIER*>(read);
    if (modifier != level.nodeModifier) {
        if (level.nodeModifier)
            level.nodeModifier->Unlend();
        level.nodeModifier = modifier;
        modifier->Borrow(&level.registry, &level.nodeModifier);
    }
    return level.nodeModifier->LoadUserMatrices(io, level.registry) || Refuse("the user matrices");
}

bool LEVEL_READER::Links()
{
    uint32_t count;
    if (!ReadCount(io, kMaxSavedLinks, "texture links", count))
        return false;
    std::string texture, name;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadText(io, kLinkNameBytes, "a linked texture's name", texture) ||
            !ReadText(io, kLinkNameBytes, "a linked animation's name", name))
            return false;
        const int32_t index = AnimationIndex(level.animationNames, name);
        qzcScene* animation = nullptr;
        if (index < 0)
            continue;  // an unknown animation adds nothing
        if (!Loaded(index, animation))
            return false;
        level.AddTextureLinkByName(texture, index);
    }
    return true;
}

} // namespace

bool LEVEL::LoadAnimationPlay(ANIMATION_PLAY& play, IO& io)
{
    for (;;) {
        uint32_t tag;
        if (!ReadTag(io, "the end of an animation play", tag))
            return false;
        if (tag == kTagEnd)
            break;
        if (tag != kTagData)
            continue;  // a tag this reader does not know: its word alone is skipped
        std::string animation, node;
        if (!ReadText(io, kNameBytes, "an animation play's animation name", animation) ||
            !ReadText(io, kNameBytes, "an animation play's node name", node))
            return false;
        const int32_t index = AnimationIndex(animationNames, animation);
        play.node = node == kNoNode ? nullptr : FindNodeInList(node.c_str(), registry);
        if (index >= 0) {
            play.animation = LoadedAnimation(index);
            if (!play.animation)
                return Refuse("the animation file " + animation + " cannot be loaded");
        } else if (!play.node && !records.empty() && records[0]->scene && animation == NameOf(records[0]->scene.get())) {
            // The level file's own animation.
            play.animation = records[0]->scene;
        } else {
            return Refuse("the animation play names " + animation + ", none of the level's animations");
        }
        int32_t start = 0, end = 0;
        bool flags[4];
        if (!io.ReadLong(play.slot) || !io.ReadFloat(play.previousFrame) || !io.ReadLong(start) ||
            !io.ReadFloat(play.currentFrame) || !io.ReadLong(end) || !io.ReadBool(flags[0]) ||
            !io.ReadBool(flags[1]) || !io.ReadBool(flags[2]) || !io.ReadBool(flags[3]))
            return Refuse("the stream ends in an animation play");
        if (play.slot < -1 || play.slot >= GetAnimationCount())
            return Refuse("an animation play's function slot is not one of the animations");
        play.start = uint32_t(start);
        play.end = uint32_t(end);
        play.reverse = flags[0] ? 1 : 0;
        play.loop = flags[1] ? 1 : 0;
        play.finished = flags[2] ? 1 : 0;
        play.paused = flags[3] ? 1 : 0;
    }
    if (play.animation)
        return true;
    // A record without its data plays the level file's own animation.
    if (!records.empty() && records[0]->scene) {
        play.animation = records[0]->scene;
        return true;
    }
    return Refuse("an animation play without an animation");
}

NATIVE_OBJECT* LEVEL::Load(IO& io, VM_THREAD* thread)
{
    LEVEL_READER reader(*this, io, thread);
    for (;;) {
        uint32_t tag;
        if (!ReadTag(io, "the level's end", tag))
            return nullptr;
        bool read = false;
        if (tag == kTagEnd)
            return this;
        if (tag == kTagSuper)
            read = SCRIPTABLE::Load(io, thread) != nullptr || Refuse("the scripted part");
        else if (tag == kTagData)
            read = reader.Data();
        else if (tag == kTagLinks)
            read = reader.Links();
        else
            read = RefuseTag(tag, "in the level");
        if (!read)
            return nullptr;
    }
}
