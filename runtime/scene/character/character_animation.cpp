// The character's blend slots and node lists: adding a slot, the per-node
// weights of one slot, the slot groups (static, previous, current) and the
// fade between them, node lists and the queries and settings of one
// animation's clock.
//
// What always holds: see player.h. Every operation addresses an animation
// by its record index and reaches the blender through the record's
// `blenderIndex`, so records and blender agree whatever was removed; a
// refused call changes nothing.
#include <cstring>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/values/list.h"

namespace {

// Keeps the blend slots packed from index 0 as three adjoining groups: static up to
// staticSlotCount, previous up to currentSlotStart, then current up to the first inactive slot.
// New slots join the end, and the group methods only move these two bounds and copy slots.
// ComputeSlotWeights turns one slot into per-node weights in nodeBlends, using the node lists. The
// clock methods share a lookup that gives null for a missing blender or an index outside the
// records.
qzcClock* ClockOf(const qzcMultiAnim* blender, const std::vector<CHARACTER_ANIMATION>& records, int32_t i)
{
    if (!blender || i < 0 || size_t(i) >= records.size())
        return nullptr;
    return blender->GetClock(records[size_t(i)].blenderIndex);
}

} // namespace

// Stops at the first inactive slot, so the result is also the index of the first free one. This is
// right only while the active slots have no gap between them.
uint32_t PLAYER::CountActiveSlots() const
{
    uint32_t n = 0;
    while (n < kBlendSlots && blendSlots[n].active)
        ++n;
    return n;
}

// The new slot lands after the others and so belongs to the current group. A nodeList of -1 means
// the slot drives the whole skeleton.
bool PLAYER::AddBlendSlot(int32_t animation, float, int32_t nodeList, bool loop)
{
    // A slot names its record in one byte.
    if (animation < 0 || size_t(animation) >= animations.size() || animation > UINT8_MAX)
        return false;
    if (nodeList < -1 || nodeList >= int32_t(nodeLists.size()))
        return false;
    const uint32_t free = CountActiveSlots();
    if (free >= kBlendSlots) {
        DebugPrint("\n!!!!To many anim blend !!!!\n");
        return false;
    }
    blendSlots[free] = BLEND_SLOT{1, uint8_t(loop ? 1 : 0), uint8_t(animation), int8_t(nodeList)};
    return true;
}

// Fills nodeBlends for one slot and returns the weight it plays at. With a list factor of 0.25 and
// a weight of 0.8, the slot owning the list gives its nodes 0.2, and a slot without a list gives
// those same nodes 0.6, so the two add up to 0.8.
float PLAYER::ComputeSlotWeights(uint32_t slot, uint32_t first, uint32_t end, float weight)
{
    const int32_t own = blendSlots[slot].nodeList;
    const auto setList = [this](const NODE_LIST& list, float w) {
        for (int32_t index : list.indices)
            if (index >= 0 && size_t(index) < nodeBlends.size())
                nodeBlends[size_t(index)].weight = w;
    };
    if (own >= 0 && size_t(own) < nodeLists.size()) {
        // A zero result returns before nodeBlends is touched, so the entries still hold the
        // preceding slot's weights.
        const float e = nodeLists[size_t(own)].factor * weight;
        if (e == 0.0f)
            return 0.0f;
        for (qzsNodeBlend& entry : nodeBlends)
            entry.weight = 0.0f;
        setList(nodeLists[size_t(own)], e);
        return e;
    }
    for (qzsNodeBlend& entry : nodeBlends)
        entry.weight = weight;
    // Lists used by the slots from first up to end take their share out of this one. A node in two
    // such lists keeps the value of the later slot, as the weights are overwritten, not
    // multiplied.
    for (uint32_t j = first; j < end && j < kBlendSlots; ++j) {
        const int32_t other = blendSlots[j].nodeList;
        if (other >= 0 && size_t(other) < nodeLists.size())
            setList(nodeLists[size_t(other)], (1.0f - nodeLists[size_t(other)].factor) * weight);
    }
    return weight;
}

int32_t PLAYER::CreateNodeList(LIST* names, int32_t& error)
{
    error = 0;
    if (!blender || !names) {
        error = 1;
        return -1;
    }
    if (nodeLists.size() >= kMaxNodeLists) {
        DebugPrint("To many node list");
        error = 1;
        return -1;
    }
    if (!IsInInitialisation()) {
        DebugPrint("You must create node list during the initialisation part");
        error = 1;
        return -1;
    }
    // Built aside and added only once every item has passed, so a refused item leaves nodeLists as
    // it was.
    NODE_LIST list;
    for (uint32_t k = 0; k < names->Count(); ++k) {
        const SCRIPT_VALUE& item = names->At(k);
        if (item.type != TYPE_STRING || !item.GetString()) {
            error = 1;
            return -1;
        }
        const auto name = item.GetString()->ToUtf8();
        int32_t found = -1;
        for (int32_t i = 0; i < blender->GetNodeCount() && found < 0; ++i) {
            const char* nodeName = blender->GetNode(i) ? blender->GetNode(i)->GetName() : nullptr;
            if (nodeName && std::strcmp(nodeName, name.get()) == 0)
                found = i;
        }
        // A name that no node bears is stored as -1 and is no error; ComputeSlotWeights skips it.
        list.indices.push_back(found);
    }
    nodeLists.push_back(std::move(list));
    return int32_t(nodeLists.size()) - 1;
}

void PLAYER::SetNodeListBlending(int32_t list, float factor)
{
    if (list >= 0 && size_t(list) < nodeLists.size())
        nodeLists[size_t(list)].factor = factor;
}

// Keeps the lists in step with a node array that closes up after a removal. Removing node 2 from
// 2, 5, 3 first moves 3 to the front, then lowers the higher indices, leaving 2, 4.
void PLAYER::RemoveNodeFromNodeLists(int32_t node)
{
    for (NODE_LIST& list : nodeLists) {
        std::vector<int32_t>& indices = list.indices;
        for (size_t k = 0; k < indices.size();) {
            if (indices[k] == node) {
                indices[k] = indices.back();
                indices.pop_back();
                // The index moved in from the back has not been looked at yet, so k stays.
                continue;
            }
            if (indices[k] > node)
                --indices[k];
            ++k;
        }
    }
}

bool PLAYER::SetAnimationLoopPoint(int32_t animation, int32_t frame)
{
    if (!ClockOf(blender.get(), animations, animation))
        return false;
    animations[size_t(animation)].loopPoint = uint16_t(frame);
    return true;
}

bool PLAYER::SetAnimationBlendFactor(int32_t animation, float factor)
{
    if (animation < 0 || size_t(animation) >= animations.size())
        return false;
    animations[size_t(animation)].factor = factor;
    return true;
}

void PLAYER::SetAnimationFrame(int32_t animation, float frame)
{
    qzcClock* clock = ClockOf(blender.get(), animations, animation);
    if (!clock)
        return;
    // Callers count frames from the start of the range: frame 5 of a range starting at 100 sets
    // the clock to 105.
    const float at = frame + clock->GetRange().start;
    clock->SetCurrentFrame(at);
    animations[size_t(animation)].previousFrame = at;
    animations[size_t(animation)].currentFrame = at;
}

bool PLAYER::IsAnimationAtEnd(int32_t animation) const
{
    const qzcClock* clock = ClockOf(blender.get(), animations, animation);
    // The end counts as reached one frame early: a range ending at 30 answers true from frame 29.
    return clock && clock->GetRange().end - 1.0f <= clock->GetUnclippedFrame();
}

float PLAYER::GetAnimationFrame(int32_t animation) const
{
    const qzcClock* clock = ClockOf(blender.get(), animations, animation);
    if (!clock)
        return -1.0f;
    // Only the current group is searched, so an animation playing just in a static or previous
    // slot answers -1.
    for (uint32_t i = currentSlotStart; i < kBlendSlots; ++i)
        if (blendSlots[i].active && blendSlots[i].animation == animation)
            return clock->GetCurrentFrame() - clock->GetRange().start;
    return -1.0f;
}

float PLAYER::GetAnimationTotalTime(int32_t animation) const
{
    const qzcClock* clock = ClockOf(blender.get(), animations, animation);
    if (!clock || clock->GetFps() == 0.0f)
        return -1.0f;
    return (clock->GetRange().end - clock->GetRange().start) / clock->GetFps();
}

float PLAYER::GetAnimationTotalFrames(int32_t animation) const
{
    const qzcClock* clock = ClockOf(blender.get(), animations, animation);
    return clock ? clock->GetRange().end - clock->GetRange().start : -1.0f;
}

// ---- slot groups

void PLAYER::MakeSlotsStatic()
{
    // Every active slot becomes static, whichever group it was in, which leaves the other two
    // groups empty.
    staticSlotCount = uint8_t(CountActiveSlots());
    currentSlotStart = staticSlotCount;
}

// Moves the current group down over the old previous one, which is dropped. With 1 static slot,
// the current group starting at 3 and 5 active slots, slots 3 and 4 move to 1 and 2, and the new
// current group starts empty at 3.
void PLAYER::MakeCurrentPrevious()
{
    const uint32_t end = CountActiveSlots();
    uint32_t to = staticSlotCount;
    for (uint32_t from = currentSlotStart; from < end; ++from, ++to)
        blendSlots[to] = blendSlots[from];
    currentSlotStart = uint8_t(to);
    // The leftover copies must go, or CountActiveSlots would still count them as current slots.
    for (uint32_t i = to; i < end; ++i)
        blendSlots[i] = BLEND_SLOT();
}

void PLAYER::SetBlendingPrevious(float frames)
{
    // With no previous group there is nothing to fade from, so both counters become zero. Call
    // this after MakeCurrentPrevious, which sets the bound tested here.
    const bool previous = currentSlotStart > staticSlotCount;
    blendPreviousFrames = previous ? frames : 0.0f;
    blendPreviousRemaining = blendPreviousFrames;
}

void PLAYER::ResetAnimations()
{
    blendPreviousRemaining = 0.0f;
    currentSlotStart = staticSlotCount;
    for (uint32_t i = staticSlotCount; i < kBlendSlots; ++i)
        blendSlots[i] = BLEND_SLOT();
}

void PLAYER::RemoveAllAnimations()
{
    // The static slots go with the records they play: no slot is left on
    // a removed record.
    blender = nullptr;
    nodeBlends.clear();
    blendPreviousRemaining = 0.0f;
    currentSlotStart = 0;
    staticSlotCount = 0;
    ClearSlots();
    animationControl = 0;
    externalAnimationIndex = -1;
    FreeAnimations();
}

// Closes the gap so that the active slots stay packed, then lowers each group bound lying above
// the removed slot. With 1 static slot and the current group starting at 2, removing slot 0 gives
// bounds 0 and 1, while removing slot 1 gives 1 and 1.
void PLAYER::RemoveSlot(uint32_t slot)
{
    const uint32_t end = CountActiveSlots();
    if (slot >= end)
        return;
    for (uint32_t i = slot; i + 1 < end; ++i)
        blendSlots[i] = blendSlots[i + 1];
    blendSlots[end - 1] = BLEND_SLOT();
    if (slot < currentSlotStart)
        --currentSlotStart;
    if (slot < staticSlotCount)
        --staticSlotCount;
}
