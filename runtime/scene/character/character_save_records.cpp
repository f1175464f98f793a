// The sub-records of the character's save stream and the reading rules the
// whole stream shares (see character_save_records.h).
#include "runtime/scene/character/character_save_records.h"

#include <climits>
#include <cstring>
#include <string>

#include "runtime/base/files/data_name.h"
#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/displayable.h"
#include "runtime/script/vm/script_lock.h"

using namespace character_save;

namespace {

constexpr uint32_t kTagNode = MakeTag('N', 'O', 'D', 'E');
constexpr uint32_t kTagCharacterData2 = MakeTag('D', 'A', 'T', '2');
// The fewest bytes one item of a counted part takes.
constexpr uint32_t kMorphFormBytes = 4 + 4 + 4 + 4 + 4 + 4;
constexpr uint32_t kPointBytes = 12;
constexpr uint32_t kIndexBytes = 4;

} // namespace

namespace character_save {

bool Refuse(const std::string& why)
{
    // Answers false so that a reader can report and fail in one step, as in `return Refuse(...)`.
    DebugPrint(("Character save refused: " + why + "\n").c_str());
    return false;
}

static std::string TagName(uint32_t tag)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(tag >> shift);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}

bool RefuseTag(uint32_t tag, const char* where)
{
    return Refuse("unknown tag '" + TagName(tag) + "' in " + where);
}

// Whether the stream still holds `bytes` bytes: a stream that can move
// skips there and back; one that cannot (Tell answers 0xFFFFFFFF) is
// taken at its word, and its reader then fails at its end, having grown
// what it reads one item at a time.
bool ReadCount(IO& io, uint32_t bytesEach, uint32_t limit, const char* what, uint32_t& count)
{
    if (!io.ReadULong(count))
        return false;
    // The product is taken in 64 bits because 0x40000000 items of 4 bytes would wrap to 0 in 32
    // bits and pass. A count of 0 asks for no bytes. `count` keeps the refused number, so callers
    // must test the answer before they use it.
    if (count > limit || !StreamHolds(io, uint64_t(count) * bytesEach))
        return Refuse(std::string(what) + " count " + std::to_string(count) + " is more than the save can hold");
    return true;
}

bool ReadByte(IO& io, uint8_t& value)
{
    int8_t read;
    if (!io.ReadChar(read))
        return false;
    // The stream's char is signed while the field is not: a stored 200 is read as -56, and the
    // cast makes it 200 again.
    value = uint8_t(read);
    return true;
}

// Taking the array by reference fixes its size at compile time, so a shorter buffer cannot be
// passed with this limit.
bool ReadText(IO& io, char (&text)[kTextBytes]) { return io.ReadString(text, kTextBytes); }

// A null object and an object without a name both give "", so the result can go straight to strcmp
// or into a std::string.
const char* NameOf(const qzcNamable* object) { return object && object->GetName() ? object->GetName() : ""; }

// A data name of the folder, else refused with a message.
bool CheckDataName(const char* name, const char* what)
{
    if (IsDataName(name))
        return true;
    return Refuse(std::string(what) + " name leaves the data folders: " + name);
}

// A value read into a root, then moved into a field of the character.
void TakeValue(SCRIPT_VALUE& field, FIRST_REFERENCE_DATA& read)
{
    // One lock spans both steps: the field's old value is released, then the new one moves in from
    // the root.
    SCRIPT_LOCKED locked;
    field.Clear();
    field.MoveFrom(read.value);
}

// An object reference that must resolve to an object of the class.

} // namespace character_save

bool WriteAnimationRecord(IO& io, const CHARACTER_ANIMATION& record, FIRST_REFERENCE_LIST* saved)
{
    // Each write stands to the left of `&& good`, so it still runs after an earlier one has failed
    // and the failure is kept to the end. With the operands swapped, the first failure would skip
    // the writes after it.
    bool good = io.WriteULong(kTagData);
    good = WriteFloats(io, record.velocity, 3) && good;
    const float frames[3] = {record.factor, record.previousFrame, record.currentFrame};
    good = WriteFloats(io, frames, 3) && good;
    // The flag goes ahead of the function because the reader decides from it whether a function
    // value follows. Moving it would shift everything read after it.
    good = io.WriteBool(record.functionNotSaved != 0) && good;
    if (!record.functionNotSaved)
        good = record.function.Save(io, saved) && good;
    good = io.WriteUShort(record.loopPoint) && good;
    good = io.WriteUShort(record.flags) && good;
    // Negative indices survive the unsigned trip: -1 is written as 0xFFFFFFFF and the reader's
    // cast to int32_t gives -1 again.
    good = io.WriteULong(uint32_t(record.blenderIndex)) && good;
    good = io.WriteULong(uint32_t(record.externalKey)) && good;
    good = io.WriteString(record.name) && good;
    good = io.WriteBool(record.folded != 0) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool ReadAnimationRecord(IO& io, SAVED_ANIMATION& out, VM_THREAD* thread)
{
    // The loaded function stays in `out.function`, and `out.record.function` is not touched here;
    // whoever takes the record must move the function over as well. A failure part way leaves the
    // fields read so far in `out`.
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag != kTagData)
            return RefuseTag(tag, "an animation record");
        CHARACTER_ANIMATION& record = out.record;
        float frames[3];
        uint32_t blenderIndex, key;
        char name[kTextBytes];
        if (!ReadFloats(io, record.velocity, 3) || !ReadFloats(io, frames, 3) ||
            !ReadFlag(io, record.functionNotSaved))
            return false;
        record.factor = frames[0];
        record.previousFrame = frames[1];
        record.currentFrame = frames[2];
        if (!record.functionNotSaved) {
            // Drops what an earlier data part of the same record may have loaded before the next
            // value is read into the root.
            out.function.value.Clear();
            if (!out.function.value.Load(io, thread))
                return false;
        }
        if (!io.ReadUShort(record.loopPoint) || !io.ReadUShort(record.flags) || !io.ReadULong(blenderIndex) ||
            !io.ReadULong(key) || !ReadText(io, name) || !ReadFlag(io, record.folded))
            return false;
        record.blenderIndex = int32_t(blenderIndex);
        record.externalKey = int32_t(key);
        // The stream's text may be longer than the record's name: SetName keeps at most kNameSize
        // - 1 characters and fills the rest with zeros.
        record.SetName(name);
        return true;
    });
}

bool WriteSlotRecord(IO& io, const BLEND_SLOT& slot)
{
    bool good = io.WriteULong(kTagData);
    good = io.WriteBool(slot.active != 0) && good;
    good = io.WriteBool(slot.loop != 0) && good;
    // The animation index is a byte squeezed into a signed char, which ReadByte undoes on the way
    // back; `nodeList` is already signed and needs no cast.
    good = io.WriteChar(int8_t(slot.animation)) && good;
    good = io.WriteChar(slot.nodeList) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool ReadSlotRecord(IO& io, BLEND_SLOT& slot)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag != kTagData)
            return RefuseTag(tag, "a blend slot");
        // The && chain runs left to right, so its order is the stream order of WriteSlotRecord,
        // and the first failed read stops it.
        return ReadFlag(io, slot.active) && ReadFlag(io, slot.loop) && ReadByte(io, slot.animation) &&
               io.ReadChar(slot.nodeList);
    });
}

bool WriteNodeListRecord(IO& io, const NODE_LIST& list)
{
    bool good = io.WriteULong(kTagData);
    // The count precedes the indices so that the reader can check it against the stream before it
    // reads any of them.
    good = io.WriteULong(uint32_t(list.indices.size())) && good;
    for (int32_t index : list.indices)
        good = io.WriteULong(uint32_t(index)) && good;
    good = io.WriteFloat(list.factor) && good;
    return io.WriteULong(kTagEnd) && good;
}

// Every index is -1 (a name the skin lacks) or a blender node.
bool ReadNodeListRecord(IO& io, NODE_LIST& list, int32_t blenderNodes)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag != kTagData)
            return RefuseTag(tag, "a node list");
        uint32_t count;
        if (!ReadCount(io, kIndexBytes, PLAYER::kMaxSavedCount, "node list", count))
            return false;
        // Emptied once the count is accepted, so a refused count leaves the old indices in place
        // and a repeated part replaces the list instead of adding to it.
        list.indices.clear();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index;
            if (!io.ReadULong(index))
                return false;
            // The test is made on the signed value: 0xFFFFFFFF becomes -1 and passes. With 30
            // blender nodes, 29 passes while 30 and -2 are refused.
            if (int32_t(index) < -1 || int32_t(index) >= blenderNodes)
                return Refuse("node list entry " + std::to_string(int32_t(index)) + " is not a node of the skin");
            list.indices.push_back(int32_t(index));
        }
        return io.ReadFloat(list.factor);
    });
}

bool WriteCylinderRecord(IO& io, const COLLISION_CYLINDER& cylinder, FIRST_REFERENCE_LIST* saved)
{
    // otherFov twice: the second copy is the one read back.
    const float values[12] = {cylinder.height,   cylinder.testHeightMin,  cylinder.testHeightMax,
                              cylinder.radius,   cylinder.heightRatioMin, cylinder.heightRatioMax,
                              cylinder.angle,    cylinder.fov,            cylinder.otherAngle,
                              cylinder.otherFov, cylinder.distance,       cylinder.otherFov};
    bool good = io.WriteULong(kTagData);
    // The reader fills its fields by position, so a change in the order or number of these values
    // must be made in the `fields` table of ReadCylinderRecord too.
    good = WriteFloats(io, values, 12) && good;
    good = io.WriteBool(cylinder.hasSecondaryEvent != 0) && good;
    good = io.WriteULong(cylinder.secondaryEvent) && good;
    good = cylinder.collideEvent.Save(io, saved) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool ReadCylinderRecord(IO& io, COLLISION_CYLINDER& cylinder, VM_THREAD* thread)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag != kTagData)
            return RefuseTag(tag, "the cylinder");
        float* fields[12] = {&cylinder.height,   &cylinder.testHeightMin,  &cylinder.testHeightMax,
                             &cylinder.radius,   &cylinder.heightRatioMin, &cylinder.heightRatioMax,
                             &cylinder.angle,    &cylinder.fov,            &cylinder.otherAngle,
                             &cylinder.otherFov, &cylinder.distance,       &cylinder.otherFov};
        // Reads straight into the cylinder, so a stream that ends early leaves the fields before
        // that point already changed. The last entry points at the same field as the tenth: 1.0
        // followed by 2.0 leaves 2.0.
        for (float* field : fields)
            if (!io.ReadFloat(*field))
                return false;
        // The event is loaded into a root first and handed over after every read has succeeded, so
        // on failure `collideEvent` still holds its former value.
        FIRST_REFERENCE_DATA event;
        if (!ReadFlag(io, cylinder.hasSecondaryEvent) || !io.ReadULong(cylinder.secondaryEvent) ||
            !event.value.Load(io, thread))
            return false;
        TakeValue(cylinder.collideEvent, event);
        return true;
    });
}

namespace {

bool WritePoints(IO& io, const std::vector<qzsPoint3f>& points)
{
    // An empty list is just a count of 0, which ReadPoints accepts and turns into an empty vector.
    bool good = io.WriteULong(uint32_t(points.size()));
    for (const qzsPoint3f& point : points) {
        const float xyz[3] = {point.x, point.y, point.z};
        good = WriteFloats(io, xyz, 3) && good;
    }
    return good;
}

bool ReadPoints(IO& io, std::vector<qzsPoint3f>& points)
{
    uint32_t count;
    if (!ReadCount(io, kPointBytes, PLAYER::kMaxSavedCount, "morph point", count))
        return false;
    points.clear();
    for (uint32_t i = 0; i < count; ++i) {
        float xyz[3];
        if (!ReadFloats(io, xyz, 3))
            return false;
        // The point is added once all three coordinates are in, so a failed read leaves whole
        // points in the list and no half-filled one.
        points.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return true;
}

} // namespace

bool WriteMorphForm(IO& io, const MORPH_FORM& form)
{
    bool good = io.WriteULong(kTagData);
    good = WritePoints(io, form.points) && good;
    good = io.WriteFloat(form.weight) && good;
    // The second points get a tag of their own, so the reader tells the two lists apart by tag and
    // not by position.
    good = io.WriteULong(kTagCharacterData2) && good;
    good = WritePoints(io, form.secondPoints) && good;
    return io.WriteULong(kTagEnd) && good;
}

bool ReadMorphForm(IO& io, MORPH_FORM& form)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        // Each tag fills its own fields and neither is required: a form closed without the second
        // part keeps the `secondPoints` it came in with, which are those of a new form when
        // ReadMorphSet calls this.
        if (tag == kTagData)
            return ReadPoints(io, form.points) && io.ReadFloat(form.weight);
        if (tag == kTagCharacterData2)
            return ReadPoints(io, form.secondPoints);
        return RefuseTag(tag, "a morph form");
    });
}

bool WriteMorphSet(IO& io, const MORPH_SET& set)
{
    bool good = true;
    // A set without a node leaves the whole part out, and the reader then does not touch
    // `set.node`. The name is what gets saved, to be looked up among the skin's nodes on reading.
    if (set.node)
        good = io.WriteULong(kTagNode) && io.WriteString(NameOf(set.node.get())) && good;
    good = io.WriteULong(kTagData) && good;
    good = io.WriteULong(uint32_t(set.indices.size())) && good;
    for (uint32_t index : set.indices)
        good = io.WriteULong(index) && good;
    good = io.WriteULong(uint32_t(set.forms.size())) && good;
    for (const MORPH_FORM& form : set.forms)
        good = WriteMorphForm(io, form) && good;
    return io.WriteULong(kTagEnd) && good;
}

namespace {

qzcNode* FindListedNode(const qztPtrArray<qzcNode>& nodes, const char* name)
{
    // Null entries are skipped and the first match wins, so of two nodes with the same name the
    // one earlier in the list is taken.
    for (int32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] && std::strcmp(NameOf(nodes[i]), name) == 0)
            return nodes[i];
    return nullptr;
}

} // namespace

bool ReadMorphSet(IO& io, MORPH_SET& set, const qztPtrArray<qzcNode>& nodes)
{
    return ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagNode) {
            char name[kTextBytes];
            if (!ReadText(io, name))
                return false;
            // The lookup needs `nodes` filled beforehand. A miss sets the set's node to null
            // before the refusal.
            set.node = FindListedNode(nodes, name);
            return set.node ? true : Refuse(std::string("morph set node ") + name + " is not a node of the skin");
        }
        if (tag != kTagData)
            return RefuseTag(tag, "a morph set");
        uint32_t count;
        if (!ReadCount(io, kIndexBytes, PLAYER::kMaxSavedCount, "morph index", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index;
            if (!io.ReadULong(index))
                return false;
            set.indices.push_back(index);
        }
        // The smallest form is 24 bytes: the data tag, a zero point count, the weight, the second
        // tag, another zero count and the end tag. Ten forms therefore need at least 240 bytes
        // left in the stream.
        if (!ReadCount(io, kMorphFormBytes, PLAYER::kMaxSavedCount, "morph form", count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // The form is added first and read in place, which avoids copying its point lists; if
            // the read fails, the partly read form remains as the last one of the set.
            set.forms.emplace_back();
            if (!ReadMorphForm(io, set.forms.back()))
                return false;
        }
        return true;
    });
}
