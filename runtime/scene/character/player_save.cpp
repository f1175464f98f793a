// The character's save stream and its load, and the stream of the level
// animations a character plays, which the scene's save writes for it.
//
// The character stream, tags as little-endian u32 words:
//   'SUP_' the scripted object's record; 'PAD_' the pad (when there is
//   one); 'SCEN' the skin's name and its group ('CPOS', 'CROT', 'MANI',
//   'ANIN' with the character's own animation records, 'BLEN' per leading
//   active slot, 'BLNN' per node list, 'END_'); 'DAT_' the fields; 'SMAT'
//   the selected material's name; 'HIER' the node tree; 'END_'.
// The sub-records (animation, slot, node list, cylinder, morph set and
// form) are read and written in character_save_records.cpp.
//
// What always holds: a save is outside input. A load stops at the first
// failed read, unknown tag or broken rule and answers null after one
// message naming it; every index read (slots, records, node lists, blender
// nodes, the slot groups) is checked before use; a count is checked against
// a limit and against the bytes the stream still holds before anything is
// made for it; skin and animation names pass the one path rule before a
// file opens; member references are checked by class registration. Values
// read are held by a root (or by the character, itself a root) before the
// next allocation. A restored clock resumes at the saved frame. The blender
// is rebuilt by loading the animations again in their saved order, so a
// record keeps the blender index its reload gave it; every record index is
// written as the index the reload gives (own records, then lent ones). The
// reserved byte of the fields says whether the root leaves the body's
// matrix (a character linked under a node keeps its own place). A character read in
// its scene's load may play level animations, which the scene's stream
// brings back after the character's: the slots and the control naming one
// wait (character_lent_animations.cpp) and are checked then. Main thread
// only.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io.h"
#include "runtime/services/input/pad.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/displayable.h"
#include "runtime/navigation/level_item_classes.h"
#include "runtime/level/node_modifier.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/character_save_records.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/sound/script/sound_native_object.h"

using namespace character_save;

namespace {

constexpr uint32_t kTagPlayerSuper = MakeTag('S', 'U', 'P', '_');
constexpr uint32_t kTagPlayerPad = MakeTag('P', 'A', 'D', '_');
constexpr uint32_t kTagSkin = MakeTag('S', 'C', 'E', 'N');
constexpr uint32_t kTagPositionConstraint = MakeTag('C', 'P', 'O', 'S');
constexpr uint32_t kTagRotationConstraint = MakeTag('C', 'R', 'O', 'T');
constexpr uint32_t kTagNodeBlends = MakeTag('M', 'A', 'N', 'I');
constexpr uint32_t kTagMaterial = MakeTag('S', 'M', 'A', 'T');
constexpr uint32_t kTagAnimations = MakeTag('A', 'N', 'I', 'N');
constexpr uint32_t kTagSlot = MakeTag('B', 'L', 'E', 'N');
constexpr uint32_t kTagNodeList = MakeTag('B', 'L', 'N', 'N');
constexpr uint32_t kTagTree = MakeTag('H', 'I', 'E', 'R');
constexpr uint32_t kTagExternal = MakeTag('A', 'N', 'I', '_');

// The fewest bytes one item of a counted part takes in a well-formed
// stream: a count asking for more than the stream still holds is refused.
constexpr uint32_t kAnimationRecordBytes = 4 + 6 * 4 + 1 + 2 * 2 + 2 * 4 + 1 + 1 + 4;
constexpr uint32_t kNodeBlendBytes = 8;
constexpr uint32_t kPresetBytes = 4 + 3 * 4 + 8 * 4 + 4 + 4;
constexpr uint32_t kMorphSetBytes = 4 + 4 + 4 + 4;

NATIVE_OBJECT* LoadMember(IO& io, VM_THREAD* thread, const CLASS_REGISTRATION* registration, const char* what)
{
    NATIVE_OBJECT* read = LoadObject(&io, thread);
    if (!read) {
        Refuse(std::string(what) + " does not resolve");
        return nullptr;
    }
    if (read->GetClassRegistration() != registration) {
        Refuse(std::string(what) + " is an object of another class");
        return nullptr;
    }
    return read;
}

} // namespace

namespace {

const qztPtrArray<qzcNode>& NodesOf(NODE_MODIFIER* modifier)
{
    static const qztPtrArray<qzcNode> kNone;
    return modifier ? modifier->Nodes() : kNone;
}

// ---- The parts of the character's stream

// Where each record stands once a load has made it again: the character's
// own records first, then those its level lends, each in memory order. A
// character that loaded an animation after taking a level's holds them
// interleaved, so every index the stream writes (slots, the animation
// control, the frame-function items) is written as its reload index.
class RELOAD_ORDER {
public:
    explicit RELOAD_ORDER(const PLAYER& player) : m_index(player.animations.size())
    {
        const auto& records = player.animations;
        for (bool external : {false, true})
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].IsExternal() == external) {
                    m_index[i] = uint32_t(m_records.size());
                    m_records.push_back(uint32_t(i));
                }
    }

    // The reload index of record `index`; an index past the records (none
    // is, but the value is the game's) stays as it is.
    uint32_t Of(uint32_t index) const { return index < m_index.size() ? m_index[index] : index; }
    // The records in reload order, by memory index.
    const std::vector<uint32_t>& Records() const { return m_records; }

private:
    std::vector<uint32_t> m_index;
    std::vector<uint32_t> m_records;
};

// The frame-function items as the list's own layout holds them (a count,
// then the values), in reload order; items past the records follow.
bool SaveFrameFunctions(IO& io, const LIST& items, const RELOAD_ORDER& order, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteLong(int32_t(items.Count()));
    for (uint32_t i : order.Records())
        if (i < items.Count())
            good = items.At(i).Save(io, saved) && good;
    for (uint32_t i = uint32_t(order.Records().size()); i < items.Count(); ++i)
        good = items.At(i).Save(io, saved) && good;
    return good;
}

bool SaveSkinGroup(IO& io, PLAYER& player, const RELOAD_ORDER& order, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSkin);
    good = io.WriteString(NameOf(player.skinScene.get())) && good;
    if (player.positionConstraintNode) {
        good = io.WriteULong(kTagPositionConstraint) && good;
        good = io.WriteString(NameOf(player.positionConstraintNode.get())) && good;
        good = WriteFloats(io, player.positionConstraintPoint, 3) && good;
    }
    if (player.rotationConstraintNode) {
        good = io.WriteULong(kTagRotationConstraint) && good;
        good = io.WriteString(NameOf(player.rotationConstraintNode.get())) && good;
        good = WriteFloats(io, player.rotationConstraintAngles, 3) && good;
        good = io.WriteChar(int8_t(player.rotationConstraintMode)) && good;
    }
    good = io.WriteULong(kTagNodeBlends) && good;
    good = io.WriteULong(uint32_t(player.nodeBlends.size())) && good;
    for (const qzsNodeBlend& entry : player.nodeBlends)
        good = io.WriteULong(uint32_t(entry.node)) && io.WriteFloat(entry.weight) && good;
    uint32_t own = 0;
    for (const CHARACTER_ANIMATION& record : player.animations)
        own += record.IsExternal() ? 0 : 1;
    good = io.WriteULong(kTagAnimations) && good;
    good = io.WriteULong(own) && good;
    for (const CHARACTER_ANIMATION& record : player.animations)
        if (!record.IsExternal())
            good = WriteAnimationRecord(io, record, saved) && good;
    for (uint32_t i = 0; i < player.CountActiveSlots(); ++i) {
        BLEND_SLOT slot = player.blendSlots[i];
        slot.animation = uint8_t(order.Of(slot.animation));
        good = io.WriteULong(kTagSlot) && io.WriteULong(i) && WriteSlotRecord(io, slot) && good;
    }
    for (const NODE_LIST& list : player.nodeLists)
        good = io.WriteULong(kTagNodeList) && WriteNodeListRecord(io, list) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool SaveDataPart(IO& io, PLAYER& player, const RELOAD_ORDER& order, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagData);
    good = player.characterName.Save(io) && good;
    good = io.WriteULong(uint32_t(player.lockedCameraId)) && good;
    good = io.WriteBool(player.isPresent != 0) && good;
    good = io.WriteBool(player.isNpc != 0) && good;
    good = player.pathId.Save(io) && good;
    good = SaveObject(player.path, &io, saved) && good;
    good = io.WriteBool(player.isPathLocked != 0) && good;
    good = SaveFrameFunctions(io, player.animationFrameFunctions, order, saved) && good;
    const float blending[2] = {player.blendPreviousFrames, player.blendPreviousRemaining};
    good = WriteFloats(io, blending, 2) && good;
    const uint8_t control = uint8_t(order.Of(player.animationControl));
    for (uint8_t value : {control, player.currentSlotStart, player.staticSlotCount})
        good = io.WriteChar(int8_t(value)) && good;
    qzsPoint3f position(0.0f, 0.0f, 0.0f);
    float speed[3] = {0.0f, 0.0f, 0.0f};
    bool gravity = false;
    if (PHYSIC_OBJECT* body = player.body) {
        body->GetPosition(&position);
        if (const float* moving = body->GetSpeed())
            std::memcpy(speed, moving, sizeof speed);
        gravity = body->IsGravityActive();
    }
    const float xyz[3] = {position.x, position.y, position.z};
    good = WriteFloats(io, xyz, 3) && good;
    good = WriteFloats(io, speed, 3) && good;
    good = io.WriteBool(gravity) && good;
    good = WriteFloats(io, player.animationVelocity, 3) && good;
    good = WriteFloats(io, player.animationAngles, 3) && good;
    const float heading[5] = {player.footRadius, player.orientation, player.auxiliaryOrientation, player.roll,
                              player.pitch};
    good = WriteFloats(io, heading, 5) && good;
    const uint8_t rootApart = player.RootFollowsBody() ? 0 : 1;
    for (uint8_t flag : {rootApart, player.isPhysicActive, player.isControlPrivate})
        good = io.WriteBool(flag != 0) && good;
    good = SaveObject(player.sounds, &io, saved) && good;
    good = WriteCylinderRecord(io, player.cylinder, saved) && good;
    good = io.WriteBool(player.testCylinderCollide != 0) && good;
    good = io.WriteBool(player.savePad != 0) && good;
    good = io.WriteULong(uint32_t(player.cameraPresets.size())) && good;
    for (const CAMERA_DATAS& preset : player.cameraPresets)
        good = preset.Save(io) && good;
    good = player.camera.Save(io, saved) && good;
    good = player.timelineName.Save(io) && good;
    good = io.WriteBool(player.isClientDefinedPosition != 0) && good;
    good = io.WriteULong(uint32_t(player.morphSets.size())) && good;
    for (const MORPH_SET& set : player.morphSets)
        good = WriteMorphSet(io, set) && good;
    good = player.floorMaterial.Save(io, saved) && good;
    good = player.skinName.Save(io) && good;
    good = SaveObject(player.nodeModifier, &io, saved) && good;
    if (player.nodeModifier)
        good = player.nodeModifier->SaveUserMatrices(io, player.nodeModifier->Nodes()) && good;
    good = player.shapeType.Save(io, saved) && good;
    return player.shapeDescription.Save(io, saved) && good;
}

// Record `target` (just made by the reload) takes the saved one: its
// blender index and key stay those of the reload, its function stays the
// one compiled from the file when the saved one was not saved, and its
// clock resumes at the saved frame.
void TakeSavedAnimation(qzcMultiAnim* blender, CHARACTER_ANIMATION& target, SAVED_ANIMATION& saved)
{
    const CHARACTER_ANIMATION& read = saved.record;
    std::memcpy(target.velocity, read.velocity, sizeof target.velocity);
    target.factor = read.factor;
    target.previousFrame = read.previousFrame;
    target.currentFrame = read.currentFrame;
    target.loopPoint = read.loopPoint;
    target.flags = read.flags;
    target.folded = read.folded;
    target.functionNotSaved = read.functionNotSaved;
    if (!read.functionNotSaved)
        TakeValue(target.function, saved.function);
    if (qzcClock* clock = blender ? blender->GetClock(target.blenderIndex) : nullptr)
        clock->SetCurrentFrame(read.currentFrame);
}

} // namespace

bool PLAYER::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagPlayerSuper);
    good = SCRIPTABLE::Save(io, saved) && good;
    if (pad)
        good = io.WriteULong(kTagPlayerPad) && SaveObject(pad, &io, saved) && good;
    const RELOAD_ORDER order(*this);
    if (skinScene)
        good = SaveSkinGroup(io, *this, order, saved) && good;
    good = SaveDataPart(io, *this, order, saved) && good;
    if (selectedMaterial)
        good = io.WriteULong(kTagMaterial) && io.WriteString(NameOf(selectedMaterial.get())) && good;
    good = io.WriteULong(kTagTree) && good;
    good = SaveNodeTree(io, NodesOf(nodeModifier), scene ? scene->GetEngineScene() : nullptr) && good;
    return io.WriteULong(kTagEnd) && good;
}

namespace {

// The reader of one character's stream: it holds the character and the
// state the parts share.
class PLAYER_READER {
public:
    PLAYER_READER(PLAYER& player, IO& io, VM_THREAD* thread)
        : m_player(player), m_io(io), m_thread(thread), m_levelFollows(LoadingScene && player.scene == LoadingScene)
    {
        m_player.lentWait = PLAYER::LENT_WAIT();
    }

    bool ReadAll()
    {
        return ReadTagsUntilEnd(m_io, [this](uint32_t tag) {
            switch (tag) {
            case kTagPlayerSuper:
                return m_player.SCRIPTABLE::Load(m_io, m_thread) != nullptr;
            case kTagPlayerPad: {
                NATIVE_OBJECT* pad = LoadMember(m_io, m_thread, &PadRegistration, "the pad");
                if (pad)
                    m_player.pad = static_cast<PAD*>(pad);
                return pad != nullptr;
            }
            case kTagSkin:
                return ReadSkinGroup();
            case kTagData:
                return ReadData();
            case kTagMaterial: {
                char name[kTextBytes];
                if (!ReadText(m_io, name))
                    return false;
                m_player.selectedMaterial = m_player.rootNode ? FindMaterialInTree(m_player.rootNode.get(), STRING(name))
                                                              : nullptr;
                return true;
            }
            case kTagTree:
                return LoadNodeTree(m_io, NodesOf(m_player.nodeModifier),
                                    m_player.scene ? m_player.scene->GetEngineScene() : nullptr);
            default:
                return RefuseTag(tag, "the character");
            }
        });
    }

private:
    int32_t BlenderNodes() const { return m_player.blender ? m_player.blender->GetNodeCount() : 0; }

    bool ReadSkinGroup()
    {
        char name[kTextBytes];
        if (!ReadText(m_io, name) || !CheckDataName(name, "skin"))
            return false;
        if (!m_player.LoadSkin(name))
            return Refuse(std::string("the skin ") + name + " does not load");
        const bool read = ReadTagsUntilEnd(m_io, [this](uint32_t tag) {
            switch (tag) {
            case kTagPositionConstraint:
                return ReadConstraintNode(m_player.positionConstraintNode) &&
                       ReadFloats(m_io, m_player.positionConstraintPoint, 3);
            case kTagRotationConstraint:
                return ReadConstraintNode(m_player.rotationConstraintNode) &&
                       ReadFloats(m_io, m_player.rotationConstraintAngles, 3) &&
                       ReadByte(m_io, m_player.rotationConstraintMode);
            case kTagNodeBlends:
                return ReadNodeBlends();
            case kTagAnimations:
                return ReadAnimations();
            case kTagSlot: {
                uint32_t slot;
                if (!m_io.ReadULong(slot))
                    return false;
                if (slot >= PLAYER::kBlendSlots)
                    return Refuse("blend slot " + std::to_string(slot) + " is not one of the 32");
                return ReadSlotRecord(m_io, m_player.blendSlots[slot]);
            }
            case kTagNodeList:
                if (m_player.nodeLists.size() >= PLAYER::kMaxNodeLists)
                    return Refuse("more node lists than a character holds");
                m_player.nodeLists.emplace_back();
                return ReadNodeListRecord(m_io, m_player.nodeLists.back(), BlenderNodes());
            default:
                return RefuseTag(tag, "the skin group");
            }
        });
        return read && TakeNodeBlends() && CheckSlots();
    }

    bool ReadConstraintNode(qztPtr<qzcNode>& node)
    {
        char name[kTextBytes];
        if (!ReadText(m_io, name))
            return false;
        node = m_player.nodeModifier ? m_player.nodeModifier->FindScene(name) : nullptr;
        return node ? true : Refuse(std::string("constraint node ") + name + " is not a node of the skin");
    }

    // The entries are held until the group ends: the blender has its nodes
    // once the animations after them are loaded again.
    bool ReadNodeBlends()
    {
        uint32_t count;
        if (!ReadCount(m_io, kNodeBlendBytes, PLAYER::kMaxSavedCount, "node blend", count))
            return false;
        m_nodeBlends.clear();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t node;
            float weight;
            if (!m_io.ReadULong(node) || !m_io.ReadFloat(weight))
                return false;
            m_nodeBlends.push_back(qzsNodeBlend{int32_t(node), weight});
        }
        return true;
    }

    // Entry i and the node it names are blender nodes.
    bool TakeNodeBlends()
    {
        const uint32_t nodes = uint32_t(BlenderNodes());
        if (m_nodeBlends.size() > nodes || m_nodeBlends.size() > m_player.nodeBlends.size())
            return Refuse("node blend count " + std::to_string(m_nodeBlends.size()) +
                          " is more than the skin's " + std::to_string(nodes) + " nodes");
        for (size_t i = 0; i < m_nodeBlends.size(); ++i) {
            if (uint32_t(m_nodeBlends[i].node) >= nodes)
                return Refuse("node blend " + std::to_string(i) + " names node " +
                              std::to_string(uint32_t(m_nodeBlends[i].node)) + ", which the skin lacks");
            m_player.nodeBlends[i] = m_nodeBlends[i];
        }
        return true;
    }

    bool ReadAnimations()
    {
        uint32_t count;
        if (!ReadCount(m_io, kAnimationRecordBytes, PLAYER::kMaxSavedCount, "animation", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            SAVED_ANIMATION saved;
            if (!ReadAnimationRecord(m_io, saved, m_thread))
                return false;
            const char* name = saved.record.name;
            int32_t index = -1;
            if (std::strcmp(name, PLAYER::kUserAnimationName) == 0) {
                if (!m_player.CreateUserAnimation(index))
                    return Refuse("the user animation cannot be made again");
            } else {
                if (!CheckDataName(name, "animation"))
                    return false;
                if (!m_player.LoadAnimation(name, index, saved.record.folded != 0))
                    return Refuse(std::string("the animation ") + name + " does not load");
            }
            TakeSavedAnimation(m_player.blender.get(), m_player.animations[size_t(index)], saved);
        }
        return true;
    }

    // The active slots are the leading ones and name records and node
    // lists the character holds; in a scene's load a record past the own
    // ones may be a level animation: its slot waits, inactive.
    bool CheckSlots()
    {
        bool inactiveSeen = false;
        for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i) {
            const BLEND_SLOT& slot = m_player.blendSlots[i];
            if (!slot.active) {
                inactiveSeen = true;
                continue;
            }
            const std::string which = "blend slot " + std::to_string(i);
            if (inactiveSeen)
                return Refuse(which + " is active after an inactive slot");
            if (slot.animation >= m_player.animations.size() && !m_levelFollows)
                return Refuse(which + " plays animation " + std::to_string(slot.animation) +
                              ", which the character lacks");
            if (slot.nodeList < -1 || (slot.nodeList >= 0 && size_t(slot.nodeList) >= m_player.nodeLists.size()))
                return Refuse(which + " names node list " + std::to_string(slot.nodeList) +
                              ", which the character lacks");
        }
        for (uint32_t i = 0; i < PLAYER::kBlendSlots; ++i) {
            BLEND_SLOT& slot = m_player.blendSlots[i];
            if (slot.active && slot.animation >= m_player.animations.size()) {
                m_player.lentWait.slots |= 1u << i;
                slot.active = 0;
            }
        }
        return true;
    }

    bool ReadData()
    {
        PLAYER& p = m_player;
        uint32_t lockedId;
        if (!p.characterName.Load(m_io) || !m_io.ReadULong(lockedId) || !ReadFlag(m_io, p.isPresent) ||
            !ReadFlag(m_io, p.isNpc) || !p.pathId.Load(m_io))
            return false;
        p.lockedCameraId = int32_t(lockedId);
        NATIVE_OBJECT* path = LoadMember(m_io, m_thread, &PathRegistration, "the path");
        if (!path)
            return false;
        p.path = static_cast<PATH*>(path);
        if (!ReadFlag(m_io, p.isPathLocked) || !p.animationFrameFunctions.Load(m_io, m_thread))
            return false;
        // One item per record; the items of the level's animations (saved
        // after the character's own) wait for those records, which come
        // back through the scene's stream (or go, outside a scene's load).
        if (p.animationFrameFunctions.Count() < p.animations.size())
            return Refuse("the frame functions do not match the animations");
        {
            SCRIPT_LOCKED locked;
            p.lentFrameFunctions.Clear();
            for (uint32_t i = uint32_t(p.animations.size()); i < p.animationFrameFunctions.Count(); ++i)
                if (m_levelFollows)
                    p.lentFrameFunctions.TakeLast(p.animationFrameFunctions.At(i));
            while (p.animationFrameFunctions.Count() > p.animations.size())
                p.animationFrameFunctions.RemoveAt(p.animationFrameFunctions.Count() - 1);
        }
        float blending[2];
        if (!ReadFloats(m_io, blending, 2) || !ReadByte(m_io, p.animationControl) ||
            !ReadByte(m_io, p.currentSlotStart) || !ReadByte(m_io, p.staticSlotCount))
            return false;
        p.blendPreviousFrames = blending[0];
        p.blendPreviousRemaining = blending[1];
        if (!CheckSlotGroups())
            return false;
        if (!ReadBody())
            return false;
        float heading[3];
        if (!ReadFloats(m_io, p.animationVelocity, 3) || !ReadFloats(m_io, p.animationAngles, 3) ||
            !ReadFloats(m_io, heading, 3))
            return false;
        p.footRadius = heading[0];
        p.auxiliaryOrientation = heading[2];
        // The heading takes the roll and pitch held before theirs are read.
        p.SetOrientation(heading[1]);
        uint8_t rootApart = 0;
        if (!m_io.ReadFloat(p.roll) || !m_io.ReadFloat(p.pitch) || !ReadFlag(m_io, rootApart) ||
            !ReadFlag(m_io, p.isPhysicActive) || !ReadFlag(m_io, p.isControlPrivate))
            return false;
        // The root leaves the body's matrix before the node modifier's user
        // matrices come back, so one of those may go on it.
        if (rootApart)
            p.SetUserMatrixActive(false);
        NATIVE_OBJECT* sounds = LoadMember(m_io, m_thread, SOUND_NATIVE_OBJECT::Registration(), "the sound holder");
        if (!sounds)
            return false;
        p.sounds = static_cast<SOUND_NATIVE_OBJECT*>(sounds);
        if (!ReadCylinderRecord(m_io, p.cylinder, m_thread) || !ReadFlag(m_io, p.testCylinderCollide) ||
            !ReadFlag(m_io, p.savePad) || !ReadPresets() || !p.camera.Load(m_io, m_thread) ||
            !p.timelineName.Load(m_io) || !ReadFlag(m_io, p.isClientDefinedPosition) || !ReadMorphSets())
            return false;
        FIRST_REFERENCE_DATA value;
        if (!value.value.Load(m_io, m_thread))
            return false;
        TakeValue(p.floorMaterial, value);
        return p.skinName.Load(m_io) && ReadNodeModifier() && ReadShape();
    }

    // At most 32 slots in the current group, the static ones not more; a
    // control past the own records waits as a slot does.
    bool CheckSlotGroups()
    {
        PLAYER& p = m_player;
        if (p.currentSlotStart > PLAYER::kBlendSlots || p.staticSlotCount > p.currentSlotStart)
            return Refuse("slot groups " + std::to_string(p.staticSlotCount) + " and " +
                          std::to_string(p.currentSlotStart) + " are out of order");
        if (p.animationControl != 0 && p.animationControl >= p.animations.size()) {
            if (!m_levelFollows)
                return Refuse("animation control " + std::to_string(p.animationControl) +
                              " names an animation the character lacks");
            p.lentWait.control = true;
            p.lentWait.savedControl = p.animationControl;
            p.animationControl = 0;
        }
        return true;
    }

    bool ReadBody()
    {
        float position[3], speed[3];
        bool gravity;
        if (!ReadFloats(m_io, position, 3) || !ReadFloats(m_io, speed, 3) || !m_io.ReadBool(gravity))
            return false;
        if (PHYSIC_OBJECT* body = m_player.body) {
            const qzsPoint3f point(position[0], position[1], position[2]);
            body->SetPosition(&point);
            body->SetSpeed(speed[0], speed[1], speed[2]);
            body->SetGravityActive(gravity);
        }
        return true;
    }

    bool ReadPresets()
    {
        uint32_t count;
        if (!ReadCount(m_io, kPresetBytes, PLAYER::kMaxSavedCount, "camera preset", count))
            return false;
        m_player.cameraPresets.clear();
        for (uint32_t i = 0; i < count; ++i) {
            m_player.cameraPresets.emplace_back();
            if (!m_player.cameraPresets.back().Load(m_io, NodesOf(m_player.nodeModifier)))
                return Refuse("camera preset " + std::to_string(i) + " does not read");
        }
        return true;
    }

    bool ReadMorphSets()
    {
        uint32_t count;
        if (!ReadCount(m_io, kMorphSetBytes, PLAYER::kMaxSavedCount, "morph set", count))
            return false;
        m_player.morphSets.clear();
        for (uint32_t i = 0; i < count; ++i) {
            m_player.morphSets.emplace_back();
            if (!ReadMorphSet(m_io, m_player.morphSets.back(), NodesOf(m_player.nodeModifier)))
                return false;
        }
        return true;
    }

    // The modifier read takes every node of the one it replaces.
    bool ReadNodeModifier()
    {
        FIRST_REFERENCE_DATA held;
        NATIVE_OBJECT* read = LoadMember(m_io, m_thread, NODE_MODIFIER::Registration(), "the node modifier");
        if (!read)
            return false;
        held.value.SetObject(read);
        auto* modifier = static_cast<NODE_MODIFIER*>(held.value.GetObject());
        if (NODE_MODIFIER* previous = m_player.nodeModifier; previous && previous != modifier) {
            const qztPtrArray<qzcNode>& nodes = previous->Nodes();
            for (int32_t i = 0; i < nodes.size(); ++i)
                modifier->AddScene(nodes[i]);
        }
        m_player.nodeModifier = modifier;
        return modifier->LoadUserMatrices(m_io, modifier->Nodes());
    }

    bool ReadShape()
    {
        FIRST_REFERENCE_DATA type, description;
        if (!type.value.Load(m_io, m_thread) || !description.value.Load(m_io, m_thread))
            return false;
        if (type.value.type == TYPE_STRING)
            m_player.SetShapeByName(type.value, description.value);
        TakeValue(m_player.shapeType, type);
        TakeValue(m_player.shapeDescription, description);
        return true;
    }

    PLAYER& m_player;
    IO& m_io;
    VM_THREAD* m_thread;
    // The character is its loading scene's: the scene's stream brings its
    // level animations back after this one.
    const bool m_levelFollows;
    std::vector<qzsNodeBlend> m_nodeBlends;
};

} // namespace

NATIVE_OBJECT* PLAYER::Load(IO& io, VM_THREAD* thread)
{
    PLAYER_READER reader(*this, io, thread);
    if (!reader.ReadAll()) {
        Refuse("the character's stream breaks at byte " + std::to_string(io.Tell()));
        return nullptr;
    }
    if (PHYSIC* world = scene ? scene->GetPhysic() : nullptr; world && body) {
        if (isPhysicActive)
            world->AddObject(body);
        else
            world->RemoveObject(body);
    }
    return this;
}

bool PLAYER::SaveExternalAnimations(IO& io, FIRST_REFERENCE_LIST* saved) const
{
    bool good = true;
    for (const CHARACTER_ANIMATION& record : animations)
        if (record.IsExternal())
            good = io.WriteULong(kTagExternal) && WriteAnimationRecord(io, record, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool PLAYER::LoadExternalAnimations(IO& io, const std::vector<std::string>& levelAnimations, VM_THREAD* thread)
{
    // What each level animation of the stream became: its record, or -1.
    const size_t own = animations.size();
    std::vector<int32_t> lent;
    bool first = true;
    const bool read = ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag != kTagExternal)
            return RefuseTag(tag, "the level animations of a character");
        SAVED_ANIMATION saved;
        if (!ReadAnimationRecord(io, saved, thread))
            return false;
        if (lent.size() >= PLAYER::kMaxSavedCount)
            return Refuse("more level animations than a character holds");
        lent.push_back(-1);
        // A record that cannot be applied is read whole and skipped.
        const char* name = saved.record.name;
        int32_t key = -1;
        for (size_t i = 0; i < levelAnimations.size() && key < 0; ++i)
            if (levelAnimations[i] == name)
                key = int32_t(i);
        if (key < 0) {
            Refuse(std::string("level animation ") + name + " is not loaded by the level; skipped");
            return true;
        }
        if (!CheckDataName(name, "level animation"))
            return true;
        qztPtr<qzcScene> file = LoadAnimationForSkin(name);
        if (file)
            file->SetName(name);
        const bool fold = saved.record.folded != 0;
        const int32_t index = !file ? -1
                              : first ? SetExternalAnimation(file.get(), fold, key)
                                      : AddExternalAnimation(file.get(), fold, key);
        if (index < 0) {
            Refuse(std::string("level animation ") + name + " cannot be played again; skipped");
            return true;
        }
        first = false;
        lent.back() = index;
        CHARACTER_ANIMATION& target = animations[size_t(index)];
        TakeSavedAnimation(blender.get(), target, saved);
        target.externalKey = key;
        return true;
    });
    if (!read) {
        Refuse("the level animations of the character break at byte " + std::to_string(io.Tell()));
        return false;
    }
    return TakeLentAnimations(own, lent);
}
