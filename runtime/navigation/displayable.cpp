// NAME_ID and DISPLAYABLE: the name and display parts of level items, their
// save records and their scene link (see displayable.h).
#include "runtime/navigation/displayable.h"

#include <string>

#include "runtime/base/files/io.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

bool RefuseItemRecord(const char* why)
{
    std::string text = "Level item refused: ";
    text += why;
    text += "\n";
    DebugPrint(text.c_str());
    return false;
}

bool RefuseItemTag(uint32_t tag)
{
    std::string why = "unknown tag ";
    // Takes the bytes from the highest down and puts a question mark for unprintable ones, since
    // the tag comes straight from the stream. 0x41420043 is reported as AB?C.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(tag >> shift);
        why += (c >= 32 && c < 127) ? c : '?';
    }
    return RefuseItemRecord(why.c_str());
}

bool NAME_ID::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    bool good = io.WriteULong(kTagName);
    // The write stands left of the && so that it runs even after an earlier failure; swapped, a
    // failure would skip it.
    good = name.Save(io) && good;
    return io.WriteULong(kTagEnd) && good;
}

NAME_ID* NAME_ID::LoadName(IO& io)
{
    const bool good = ReadTagsUntilEnd(io, [&](uint32_t tag) { return tag == kTagName && name.Load(io); });
    return good ? this : nullptr;
}

DISPLAYABLE::DISPLAYABLE()
{
    // The node starts unlinked, which agrees with the initial hidden flag. SetHidden(false) is
    // what links it.
    node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    if (node)
        node->InitGfx(1, nullptr);
}

DISPLAYABLE::~DISPLAYABLE()
{
    if (node)
        node->Unlink();
    node = nullptr;
}

void DISPLAYABLE::SetScene(NAVIGATION_SCENE* owner)
{
    scene = owner;
    // A snapshot taken at this call; it does not follow the scene if that becomes active later.
    // The node is not linked here either.
    inActiveScene = owner && owner->IsActiveScene();
}

void DISPLAYABLE::SetHidden(bool on)
{
    // The flag is kept even without a scene or node. An item shown before SetScene therefore stays
    // unlinked until SetHidden(false) is called again; a repeated value is not skipped.
    hidden = on;
    if (!scene || !node)
        return;
    if (on)
        node->Unlink();
    else if (scene->GetItemsEngineScene())
        node->Link(scene->GetItemsEngineScene());
}

bool DISPLAYABLE::SetSelected(bool on)
{
    selected = on;
    return on;
}

bool DISPLAYABLE::Save(IO& io, FIRST_REFERENCE_LIST* saved)
{
    bool good = io.WriteULong(kTagSuperPart);
    good = NAME_ID::Save(io, saved) && good;
    good = io.WriteULong(kTagDisplay) && good;
    // The order must match the three reads in Load: selected, hidden, inActiveScene.
    good = io.WriteBool(selected != 0) && io.WriteBool(hidden != 0) && io.WriteBool(inActiveScene != 0) && good;
    if (scene) {
        good = io.WriteULong(kTagScene) && good;
        good = SaveProcessID(scene->GetSceneProcess(), &io, saved) && good;
    }
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* DISPLAYABLE::Load(IO& io, VM_THREAD* thread)
{
    // A process reference may load a program, and so collect: the item is
    // read again through its root after it.
    DISPLAYABLE* self = this;
    LOCAL_ROOT root(thread, &self);
    // The lambda holds `self` by reference, so each tag is stored at the item's current address
    // even if an earlier tag made it move.
    const bool good = ReadTagsUntilEnd(io, [&](uint32_t tag) {
        if (tag == kTagDisplay) {
            bool flags[3];
            // Read into locals first, so a short read changes none of the item's flags.
            if (!io.ReadBool(flags[0]) || !io.ReadBool(flags[1]) || !io.ReadBool(flags[2]))
                return false;
            self->selected = flags[0];
            // Only the flag is restored; the node is not linked here, even for an item saved as
            // shown.
            self->hidden = flags[1];
            self->inActiveScene = flags[2];
            return true;
        }
        if (tag == kTagScene) {
            PROCESS_ID* process = LoadProcessID(&io, thread);
            NATIVE_OBJECT* owner = process ? process->GetOwner() : nullptr;
            // Only the playable scene answers NAVIGATION_SCENE.
            auto* scene = owner ? dynamic_cast<NAVIGATION_SCENE*>(owner) : nullptr;
            if (!scene)
                return RefuseItemRecord("its scene is not a scene of this save");
            // Stored directly instead of through SetScene, so inActiveScene keeps the value read
            // from the record.
            self->scene = scene;
            return true;
        }
        if (tag == kTagSuperPart) {
            // LoadName consumes the name part's own 'END_', so that tag does not end this outer
            // loop.
            self->LoadName(io);  // its answer does not stop the load
            return true;
        }
        return RefuseItemTag(tag);
    });
    // The item may have moved during the load, so callers must go on with the returned pointer and
    // not the one they called through.
    return good ? self : nullptr;
}
