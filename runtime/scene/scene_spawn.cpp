// The scene's placement of characters and interactive objects on the
// level's placement points: `_Teleport`, the spawn rows and the round
// robin of spawn points with its notification radius (see scene.h).
//
// What always holds: a notified character's functions run at once and may
// add or remove characters or collect the arena (moving the placement
// point), so the point's position and heading are read before the first
// call and the character list is read by index. Main thread only.
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/level/objects/object.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/values/script_value.h"

namespace {

// How far above a spawn point a character is put.
constexpr float kSpawnLift = 1.0f;

} // namespace

void SCENE::PlaceEntityAt(const PLACEMENT_POINT& point, PROCESS_ID* process)
{
    if (auto* character = dynamic_cast<PLAYER*>(FindPlayer(process))) {
        character->SetPosition(point.position);
        character->SetOrientation(point.heading);
        return;
    }
    if (auto* object = dynamic_cast<OBJECT*>(FindObject(process)))
        object->SetPosition(point.position);
}

void SCENE::StandOn(PLAYER& character, const qzsPoint3f& position, float heading)
{
    character.SetPosition(qzsPoint3f(position.x, position.y, position.z + kSpawnLift));
    character.SetOrientation(heading);
}

bool SCENE::SpawnPlayer(PLAYER& character, uint32_t eventId, float radius)
{
    auto* owner = dynamic_cast<LEVEL*>(level);
    if (!owner) {
        DebugPrint("No level");
        return false;
    }
    const PLACEMENT_POINT* point = owner->NextSpawnPoint();
    if (!point) {
        DebugPrint("Placement point doesn't exist");
        return false;
    }
    const qzsPoint3f spot = point->position;
    const float heading = point->heading;
    const float reach = radius * radius;
    for (size_t i = 0; i < characters.size(); ++i) {
        auto* other = dynamic_cast<PLAYER*>(characters[i]);
        if (!other || other == &character)
            continue;
        qzsPoint3f at;
        other->GetPosition(at);
        const qzsPoint3f d(at.x - spot.x, at.y - spot.y, at.z - spot.z);
        if (d.x * d.x + d.y * d.y + d.z * d.z >= reach)
            continue;
        SCRIPT_VALUE zero;
        zero.SetInteger(0);
        SendEventTo(eventId, other->GetProcess(), zero, character.GetProcess());
    }
    StandOn(character, spot, heading);
    return true;
}
