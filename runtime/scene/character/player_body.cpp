// The character's body: position, heading and the two further angles, the
// skin's root following the body, the shape by name, the pad a scene may
// hand over and the segment test against the character's box.
//
// What always holds: a character without a body (built without a scene)
// does no body work here: setters do nothing and getters answer the
// origin, the identity or 0. Angles are degrees. A shape name accepted
// but never made (the body then collides with nothing) is told in the log
// once per character.
#include <cstring>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/aabb.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/shape.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/values/list.h"

namespace {

struct SHAPE_NAME {
    const char* name;
    int32_t type;
};
const SHAPE_NAME kShapeNames[] = {
    {"SPHERE_TREE", PLAYER::kSphereTree},
    {"VEHICLE", PLAYER::kVehicle},
    {"BOX", PLAYER::kBox},
    {"SPHERE", PLAYER::kSphere},
};

} // namespace

qzsPoint3f& PLAYER::GetPosition(qzsPoint3f& out) const
{
    out = qzsPoint3f(0.0f, 0.0f, 0.0f);
    if (body)
        body->GetPosition(&out);
    return out;
}

qzsPoint3f& PLAYER::GetCentre(qzsPoint3f& out) const
{
    out = qzsPoint3f(0.0f, 0.0f, 0.0f);
    if (body)
        body->GetWorldCentre(&out);
    return out;
}

qzsMatrix3x4 PLAYER::GetBodyMatrix() const
{
    qzsMatrix3x4 identity;
    identity.setIdentity();
    return body && body->GetTransform() ? *body->GetTransform() : identity;
}

float PLAYER::GetBodyHeading() const { return body ? body->GetRotationZ() : 0.0f; }

void PLAYER::SetPosition(const qzsPoint3f& point)
{
    if (!body)
        return;
    body->SetPosition(&point);
    if (skinScene && rootNode)
        rootNode->Update(0);
}

void PLAYER::SetOrientation(float degrees)
{
    orientation = degrees;
    if (body)
        body->SetRotation(pitch, roll, degrees);
}

namespace {

// The body's rotation columns rescaled by its scale, translation kept.
void RescaleColumns(PHYSIC_OBJECT* body)
{
    qzsMatrix3x4* transform = body ? body->GetTransform() : nullptr;
    const float* scale = body ? body->GetScale() : nullptr;
    if (!transform || !scale)
        return;
    for (int c = 0; c < 3; ++c) {
        const qzsPoint3f column = transform->getColumn(c);
        transform->setColumn(c, qzsPoint3f(column.x * scale[c], column.y * scale[c], column.z * scale[c]));
    }
}

} // namespace

void PLAYER::SetRoll(float degrees)
{
    RescaleColumns(body);
    roll = degrees;
}

void PLAYER::SetPitch(float degrees)
{
    RescaleColumns(body);
    pitch = degrees;
}

void PLAYER::SetUserMatrixActive(bool on)
{
    if (!skinScene || !rootNode)
        return;
    rootNode->SetUserTM(on && body ? body->GetTransform() : nullptr);
}

bool PLAYER::RootFollowsBody() const
{
    return !skinScene || !rootNode || (body && rootNode->GetUserTM() == body->GetTransform());
}

void PLAYER::SetPadIfShared(PAD* next)
{
    if (next && isPresent && next != pad)
        pad = next;
}

bool PLAYER::SetShapeByName(const SCRIPT_VALUE& type, const SCRIPT_VALUE& description)
{
    if (type.type != TYPE_STRING || description.type != TYPE_LIST || !type.GetString() || !description.GetList())
        return false;
    int32_t number = -1;
    for (const SHAPE_NAME& entry : kShapeNames)
        if (type.GetString()->EqualsText(entry.name))
            number = entry.type;
    if (number < 0) {
        DebugPrint("This shape doesn't exist!!!\n");
        return false;
    }
    if (!body)
        return true;
    body->SetShape(number);
    if (SHAPE* shape = body->GetShape()) {
        shapeType.AssignCopy(type);
        shapeDescription.AssignCopy(description);
        shape->SetFromList(*description.GetList());
    } else if (!shapelessReported) {
        // Accepted, yet nothing to collide with: a game maker must hear it.
        shapelessReported = 1;
        char shapeText[64] = {}, nameText[256] = {};
        type.GetString()->ToAnsi(shapeText, sizeof shapeText);
        characterName.ToAnsi(nameText, sizeof nameText);
        DebugPrint((std::string("_SetShape \"") + shapeText + "\": the character \"" + nameText +
                    "\" collides with nothing (the built-in physics makes a shape of \"SPHERE_TREE\" only)\n")
                       .c_str());
    }
    return true;
}

bool PLAYER::IntersectSegment(const qzsPoint3f& origin, const qzsPoint3f& direction, float& t) const
{
    if (!body)
        return false;
    const float h = body->GetHeight();
    qzsPoint3f position;
    GetPosition(position);
    const AABB box(qzsPoint3f(position.x, position.y, position.z + h / 2.0f),
                   qzsPoint3f(h / 10.0f, h / 10.0f, h / 2.0f));
    return IntersectSegmentAabb(box, origin, direction, t);
}
