// Script numbers, points and quaternions, the matrix stream form, Euler
// angles and signed headings (see geometry_helpers.h).
#include "runtime/services/nodes/geometry_helpers.h"

#include <algorithm>
#include <cmath>

#include "engine/Halvek.h"
#include "runtime/base/files/io.h"
#include "runtime/base/text/iterator.h"
#include "runtime/script/values/script_value.h"

namespace {

// Degrees per radian as the float the angles are scaled with.
constexpr float kDegreesPerRadian = 57.295826f;
// Below this |cos y| the angles about x and z turn about one axis.
constexpr float kGimbalCosine = 0.005f;
// Squared row lengths within this of 1 are taken as unit rows.
constexpr float kUnitTolerance = 0.0001f;
// Pi as the headings are converted with: the float nearest 3.14159.
constexpr float kHeadingPi = 3.14159012f;

qzsPoint3f UnitRow(const qzsMatrix3x4& matrix, int32_t row)
{
    qzsPoint3f p = matrix.getRow(row);
    if (std::fabs(p.norm2() - 1.0f) > kUnitTolerance)
        p.normalize();
    return p;
}

// Items first to first + count - 1 of the value's collection into out,
// in order, until one is missing or not a number.
bool ReadNumbers(const SCRIPT_VALUE& value, int32_t first, float* const* out, int32_t count)
{
    ITERATOR* items = value.GetIterator();
    if (!items)
        return false;
    for (int32_t n = 0; n < count; ++n) {
        const int64_t index = int64_t(first) + n;
        if (index < 0 || index > int64_t(UINT32_MAX))
            return false;
        bool outOfRange = false;
        const SCRIPT_VALUE* item = items->GetItem(uint32_t(index), outOfRange);
        if (outOfRange || !item || !item->IsNumber())
            return false;
        *out[n] = item->AsFloat();
    }
    return true;
}

} // namespace

int32_t ScriptValueToInt(const SCRIPT_VALUE& value) { return value.AsInteger(); }

bool ListToPoint3(const SCRIPT_VALUE& value, float out[3], int32_t first)
{
    float* const components[3] = {&out[0], &out[1], &out[2]};
    return ReadNumbers(value, first, components, 3);
}

bool ListToQuat(const SCRIPT_VALUE& value, qzsQuat& out, int32_t first)
{
    float* const components[4] = {&out.w, &out.x, &out.y, &out.z};
    return ReadNumbers(value, first, components, 4);
}

bool WriteMatrix3x4(IO& io, const qzsMatrix3x4& matrix)
{
    bool good = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            good = io.WriteFloat(matrix.m[r][c]) && good;
    return good;
}

bool ReadMatrix3x4(IO& io, qzsMatrix3x4& matrix)
{
    bool good = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            float value;
            if (io.ReadFloat(value))
                matrix.m[r][c] = value;
            else
                good = false;
        }
    return good;
}

void MatrixToEulerDegrees(const qzsMatrix3x4& matrix, qzsPoint3f& out)
{
    const qzsPoint3f i = UnitRow(matrix, 0), j = UnitRow(matrix, 1), k = UnitRow(matrix, 2);
    // A unit row may still hold a z a rounding step beyond 1.
    const float y = -std::asin(std::clamp(i.z, -1.0f, 1.0f));
    const float c = std::cos(y);
    float x, z;
    if (std::fabs(c) > kGimbalCosine) {
        x = std::atan2(j.z / c, k.z / c);
        z = std::atan2(i.y / c, i.x / c);
    } else {
        // Row j is then (-sin z, cos z, 0) whichever way y points.
        x = 0.0f;
        z = std::atan2(-j.x, j.y);
    }
    out.set(x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian);
}

float SignedAngleDegrees(float a, float b)
{
    const float ra = a * kHeadingPi / 180.0f;
    const float rb = b * kHeadingPi / 180.0f;
    const float c = std::cos(ra) * std::cos(rb) + std::sin(rb) * std::sin(ra);
    float angle = std::acos(std::clamp(c, -1.0f, 1.0f));
    if (std::cos(ra) * std::sin(rb) - std::cos(rb) * std::sin(ra) < 0.0f)
        angle = -angle;
    return angle * 180.0f / kHeadingPi;
}

float WorldZ(const qzcNode* node) { return node->GetObjectTM().getPosition().z; }
