// The playable scene's operations on its characters: making one, handing
// out a character's pad, finding the level's camera timelines for the
// follow cameras, and the cylinder test behind `_SendEventOnCylCollide`.
//
// What always holds: a scene lists at most 256 characters; a character
// made here is listed before anything runs on it; the cylinder test reads
// the characters' bodies and cylinders and changes nothing but the event
// queue (and whatever the secondary event's receivers do). Main thread.
#include <cmath>
#include <cstring>

#include "runtime/services/input/pad.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/event.h"

namespace {


qzsPoint3f BodyPosition(const PLAYER& character)
{
    qzsPoint3f p(0.0f, 0.0f, 0.0f);
    return character.GetPosition(p);
}

// Whether the own character's cylinder meets the other's (the five tests
// in order, each refusing alone).
bool CylindersMeet(const PLAYER& own, const PLAYER& other)
{
    const COLLISION_CYLINDER& c = own.cylinder;
    const COLLISION_CYLINDER& o = other.cylinder;
    const qzsPoint3f p = BodyPosition(own);
    const qzsPoint3f q = BodyPosition(other);
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    const float dz = p.z - q.z;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length < o.radius + c.radius + c.distance))
        return false;
    if (!(c.heightRatioMin <= (dz + c.testHeightMax * c.height) / o.height))
        return false;
    if (!((dz + c.testHeightMin * c.height) / o.height <= c.heightRatioMax))
        return false;
    // Two characters at one point have no direction between them: the
    // angle tests take the zero vector (a dot product of 0).
    const float nx = length > 0.0f ? dx / length : 0.0f;
    const float ny = length > 0.0f ? dy / length : 0.0f;
    const float a = own.GetBodyHeading() * qzRADIANS_PER_DEGREE + c.angle;
    if (!(nx * std::sin(a) - ny * std::cos(a) >= c.fov))
        return false;
    const float b = other.GetBodyHeading() * qzRADIANS_PER_DEGREE + c.otherAngle;
    return -nx * std::sin(b) + ny * std::cos(b) >= c.otherFov;
}

} // namespace

PLAYER* SCENE::CreatePlayer(bool present)
{
    if (characters.size() >= kMaxCharacters)
        return nullptr;
    auto* character = new PLAYER(this, present);
    characters.push_back(character);
    return character;
}

PAD* SCENE::GetPlayerPad(PROCESS_ID* process) const
{
    auto* character = dynamic_cast<PLAYER*>(FindPlayer(process));
    if (!character || character->isControlPrivate)
        return nullptr;
    return character->pad;
}

TIMELINE* SCENE::FindTimeline(const STRING& name) const
{
    auto* owner = dynamic_cast<LEVEL*>(level);
    return owner ? owner->FindTimeline(name) : nullptr;
}

PATH* SCENE::FindPath(const STRING& name) const
{
    auto* owner = dynamic_cast<LEVEL*>(level);
    return owner ? owner->FindPath(name) : nullptr;
}

void SCENE::AttachTimelineToCamera(const STRING& name, PROCESS_ID* process)
{
    if (auto* character = dynamic_cast<PLAYER*>(FindPlayer(process)))
        character->AttachTimeline(name);
}

bool SCENE::SendCylinderCollisionEvents(PLAYER* character, uint32_t eventId, const SCRIPT_VALUE& parameter)
{
    if (!character || !character->GetBody())
        return true;
    // The list is read by index: a receiver of the secondary event may add
    // or remove characters.
    for (size_t i = 0; i < characters.size(); ++i) {
        auto* other = dynamic_cast<PLAYER*>(characters[i]);
        if (!other || other == character || !other->testCylinderCollide || !other->GetBody())
            continue;
        if (!CylindersMeet(*character, *other))
            continue;
        PostEventTo(eventId, other->GetProcess(), parameter, character);
        if (character->cylinder.hasSecondaryEvent)
            SendEvent(character->cylinder.secondaryEvent, character->cylinder.collideEvent, character->GetProcess());
    }
    return true;
}

// The characters as the level reaches them (LEVEL_SCENE).
LEVEL_CHARACTER* SCENE::FindLevelCharacter(PROCESS_ID* process) const
{
    return dynamic_cast<PLAYER*>(FindPlayer(process));
}

void SCENE::MarkCharacterAnimationsStale()
{
    for (SCENE_CHARACTER* character : characters)
        if (auto* player = dynamic_cast<PLAYER*>(character))
            player->MarkExternalAnimationsStale();
}
