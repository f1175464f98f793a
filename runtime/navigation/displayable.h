// NAME_ID and DISPLAYABLE: the two bases of every item a level holds
// (placement points, paths, timelines, zones, waypoint networks). A NAME_ID
// is a native object with a name; a DISPLAYABLE is a named object that
// belongs to a scene, owns the engine node that shows it, and can be hidden
// and selected.
//
// What always holds: items live in the script object arena and are moved
// by copying their bytes (the name's text and the node are outside it); a
// displayable holds one engine reference to its node from construction to
// destruction, and its node sits under the scene's engine scene only while
// the item has a scene and is not hidden; the scene pointer is not counted.
// Main thread only (natives and the collector, with the script lock held).
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/objects/native_object.h"

class NAVIGATION_SCENE;

// Says why a level item's record is refused ("Level item refused: ...")
// and answers false; the tag form names a tag it does not know.
bool RefuseItemRecord(const char* why);
bool RefuseItemTag(uint32_t tag);

// Reads tags until 'END_', handing every other tag to `part` (which reads
// what follows it and answers false for a tag it does not know); false on a
// failed read or a refused tag.
template <class PART>
bool ReadTagsUntilEnd(IO& io, PART&& part)
{
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return false;
        if (tag == kTagEnd)
            return true;
        if (!part(tag))
            return false;
    }
}

// Save-stream tags of the two bases.
constexpr uint32_t kTagName = MakeTag('N', 'A', 'M', 'E');
constexpr uint32_t kTagDisplay = MakeTag('D', 'I', 'S', 'P');
constexpr uint32_t kTagScene = MakeTag('S', 'C', 'N', 'E');
constexpr uint32_t kTagSuperPart = MakeTag('S', 'U', 'P', 'E');

class NAME_ID : public NATIVE_OBJECT {
public:
    NAME_ID() = default;
    ~NAME_ID() override = default;

    // 'NAME', the name, 'END_'; the AND of the three writes.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Reads tags: 'NAME' reads the name, 'END_' ends; this object, or null
    // on any other tag or a failed read.
    virtual NAME_ID* LoadName(IO& io);

    STRING name;
};

class DISPLAYABLE : public NAME_ID {
public:
    // A new display node (engine class 6) with its renderer data; hidden,
    // unselected, no scene.
    DISPLAYABLE();
    // Unlinks and releases the node.
    ~DISPLAYABLE() override;

    void Describe(STRING& out) override {}
    // 'SUPE', the name part, 'DISP' and the three flags, 'SCNE' and the
    // scene's process when the item has a scene, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Reads tags until 'END_' ('DISP', 'SCNE', 'SUPE'); the scene's process
    // must belong to a playable scene. This object, or null.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;
    // Stores the flag; with a scene and a node, unlinks the node when
    // hidden, else links it under the scene's engine scene.
    virtual void SetHidden(bool on);
    virtual bool SetSelected(bool on);

    // The owning scene, and whether it is the game engine's active scene.
    void SetScene(NAVIGATION_SCENE* owner);
    NAVIGATION_SCENE* GetScene() const { return scene; }
    qzcNode* GetNode() const { return node.get(); }

    uint8_t selected = 0;
    NAVIGATION_SCENE* scene = nullptr;
    qztPtr<qzcNode> node;
    uint8_t hidden = 1;
    uint8_t inActiveScene = 0;
};
