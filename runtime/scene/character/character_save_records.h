// The sub-records of the character's save stream (player_save.cpp): an
// animation record, a blend slot, a node list, the collision cylinder, a
// morph set and its forms. Each is a 'DAT_' part (a morph form adds 'DAT2',
// a morph set may start with 'NODE') closed by 'END_'.
//
// What always holds: writers answer the AND of their writes; readers read
// tags until 'END_', fail on a failed read and refuse an unknown tag, a
// count the stream cannot hold or an index out of range with a message.
// Values read are held by a root until their owner takes them.
#pragma once

#include <string>

#include "runtime/base/files/io_values.h"
#include "runtime/scene/character/player.h"

class IO;
class FIRST_REFERENCE_LIST;
class VM_THREAD;

// The reading rules every part of the character's stream shares.
namespace character_save {

// Texts of the stream are read back into this many bytes, NUL included.
constexpr uint32_t kTextBytes = 256;

// "Character save refused: <why>" through the debug output; false.
bool Refuse(const std::string& why);
// The same for a tag the part `where` does not know.
bool RefuseTag(uint32_t tag, const char* where);
// A u32 count of items taking at least `bytesEach` bytes each: refused when
// above `limit` or above what the stream still holds.
bool ReadCount(IO& io, uint32_t bytesEach, uint32_t limit, const char* what, uint32_t& count);
// A char into a byte field.
bool ReadByte(IO& io, uint8_t& value);
bool ReadText(IO& io, char (&text)[kTextBytes]);
const char* NameOf(const qzcNamable* object);
// A data name, else refused naming `what`.
bool CheckDataName(const char* name, const char* what);
// A value read into a root, then moved into a field (under the lock).
void TakeValue(SCRIPT_VALUE& field, FIRST_REFERENCE_DATA& read);

} // namespace character_save

// An animation record as read: its function (read only when the record
// says it was saved) is held by a root until a record takes it.
struct SAVED_ANIMATION {
    CHARACTER_ANIMATION record;
    FIRST_REFERENCE_DATA function;
};

bool WriteAnimationRecord(IO& io, const CHARACTER_ANIMATION& record, FIRST_REFERENCE_LIST* saved);
bool ReadAnimationRecord(IO& io, SAVED_ANIMATION& out, VM_THREAD* thread);
bool WriteSlotRecord(IO& io, const BLEND_SLOT& slot);
bool ReadSlotRecord(IO& io, BLEND_SLOT& slot);
bool WriteNodeListRecord(IO& io, const NODE_LIST& list);
// Every index read is -1 (a name the skin lacks) or below `blenderNodes`.
bool ReadNodeListRecord(IO& io, NODE_LIST& list, int32_t blenderNodes);
// Twelve floats: the eleven fields, then otherFov again (read back into
// otherFov).
bool WriteCylinderRecord(IO& io, const COLLISION_CYLINDER& cylinder, FIRST_REFERENCE_LIST* saved);
bool ReadCylinderRecord(IO& io, COLLISION_CYLINDER& cylinder, VM_THREAD* thread);
bool WriteMorphForm(IO& io, const MORPH_FORM& form);
bool ReadMorphForm(IO& io, MORPH_FORM& form);
bool WriteMorphSet(IO& io, const MORPH_SET& set);
// A 'NODE' part takes the node of that name from `nodes` (none: refused).
bool ReadMorphSet(IO& io, MORPH_SET& set, const qztPtrArray<qzcNode>& nodes);
