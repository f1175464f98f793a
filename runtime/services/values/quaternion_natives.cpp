// The natives of "Quaternion" and its descriptor. A quaternion (x, y, z, w)
// of unit length is the rotation by t about the unit axis a when it is
// (a sin(t/2), cos(t/2)); its matrix rotates row vectors.
#include <cmath>

#include "runtime/services/values/value_native_support.h"
#include "runtime/services/values/value_natives.h"

using namespace value_natives;

namespace {

NATIVE_FUNCTION* g_quaternionDescriptor = nullptr;

// this = the spherical interpolation from q1 (t = 0) to q2 (t = 1), both
// supposed unit quaternions (the engine's slerp: opposite quaternions turn
// through the perpendicular one, and no sign is flipped for a negative
// cosine, so the interpolation may take the longer way).
bool Slerp(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    QUATERNION* me = Self<QUATERNION>(self);
    QUATERNION* q1 = Argument<QUATERNION>(arguments[0]);
    QUATERNION* q2 = Argument<QUATERNION>(arguments[1]);
    float t;
    if (!me || !q1 || !q2 || !FloatArgument(arguments[2], t))
        return false;
    qzsQuat result;
    result.slerp(q1->Get(), q2->Get(), t);
    me->Set(result);
    return NoResult(thread);
}

// New Matrix3x4: the rotation of the quaternion (the identity for a
// quaternion of length 0), position 0.
bool GetMatrix(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    QUATERNION* me = Self<QUATERNION>(self);
    if (!me)
        return false;
    qzsMatrix3x4 m(1.0f);
    m.setRotation(me->Get());
    return NewResult<MATRIX_3X4>(thread, m);
}

// The quaternion of the matrix's rotation rows, by the largest of the
// trace and the diagonal elements.
qzsQuat FromRotation(const qzsMatrix3x4& matrix)
{
    const float m0 = matrix.m[0][0], m1 = matrix.m[0][1], m2 = matrix.m[0][2];
    const float m4 = matrix.m[1][0], m5 = matrix.m[1][1], m6 = matrix.m[1][2];
    const float m8 = matrix.m[2][0], m9 = matrix.m[2][1], m10 = matrix.m[2][2];
    const float t = m0 + m5 + m10 + 1.0f;
    if (t > 0.0f) {
        const float s = 0.5f / std::sqrt(t);
        return qzsQuat((m6 - m9) * s, (m8 - m2) * s, (m1 - m4) * s, 0.25f / s);
    }
    if (m0 > m5 && m0 > m10) {
        const float s = 2.0f * std::sqrt(1.0f + m0 - m5 - m10);
        return qzsQuat(0.25f * s, (m4 + m1) / s, (m8 + m2) / s, (m6 - m9) / s);
    }
    if (m5 > m10) {
        const float s = 2.0f * std::sqrt(1.0f + m5 - m0 - m10);
        return qzsQuat((m4 + m1) / s, 0.25f * s, (m9 + m6) / s, (m8 - m2) / s);
    }
    const float s = 2.0f * std::sqrt(1.0f + m10 - m0 - m5);
    return qzsQuat((m8 + m2) / s, (m9 + m6) / s, 0.25f * s, (m1 - m4) / s);
}

bool SetFromMatrix(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    QUATERNION* me = Self<QUATERNION>(self);
    MATRIX_3X4* matrix = Argument<MATRIX_3X4>(arguments[0]);
    if (!me || !matrix)
        return false;
    me->Set(FromRotation(matrix->Matrix()));
    return NoResult(thread);
}

// The rotation by the angle in degrees about the axis, which is used as
// given (not normalised).
bool SetFromVectorRotation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    QUATERNION* me = Self<QUATERNION>(self);
    POINT_3* axis = Argument<POINT_3>(arguments[0]);
    float degrees;
    if (!me || !axis || !FloatArgument(arguments[1], degrees))
        return false;
    const float half = degrees * qzRADIANS_PER_DEGREE * 0.5f;
    const qzsPoint3f v = axis->Get() * std::sin(half);
    me->Set(qzsQuat(v.x, v.y, v.z, std::cos(half)));
    return NoResult(thread);
}

const ITEM_TYPE kQuaternionFields[] = {{NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {N, ""}};

} // namespace

const NATIVE_ROW QuaternionNatives[] = {
    {"_Set", 1, {OBJ, N, N, N}, N, SetTo<QUATERNION>, kHelp, ""},
    {"_SetXYZW", 4, {NUM, NUM, NUM, NUM}, N, SetAll<QUATERNION>, kHelp, ""},
    {"_SetX", 1, {NUM, N, N, N}, N, SetComponent<QUATERNION, 0>, kHelp, ""},
    {"_SetY", 1, {NUM, N, N, N}, N, SetComponent<QUATERNION, 1>, kHelp, ""},
    {"_SetZ", 1, {NUM, N, N, N}, N, SetComponent<QUATERNION, 2>, kHelp, ""},
    {"_SetW", 1, {NUM, N, N, N}, N, SetComponent<QUATERNION, 3>, kHelp, ""},
    {"_GetX", 0, {N, N, N, N}, NUM, GetComponent<QUATERNION, 0>, kHelp, ""},
    {"_GetY", 0, {N, N, N, N}, NUM, GetComponent<QUATERNION, 1>, kHelp, ""},
    {"_GetZ", 0, {N, N, N, N}, NUM, GetComponent<QUATERNION, 2>, kHelp, ""},
    {"_GetW", 0, {N, N, N, N}, NUM, GetComponent<QUATERNION, 3>, kHelp, ""},
    {"_Normalize", 0, {N, N, N, N}, N, Normalize<QUATERNION>, kHelp, ""},
    {"_Length", 0, {N, N, N, N}, NUM, Length<QUATERNION>, kHelp, ""},
    {"+", 1, {OBJ, N, N, N}, OBJ, Plus<QUATERNION>, kHelp, "Quaternion"},
    {"-", 1, {OBJ, N, N, N}, OBJ, Minus<QUATERNION>, kHelp, "Quaternion"},
    {"*", 1, {OBJ, N, N, N}, OBJ, Times<QUATERNION>, "Math. Hamilton product", "Quaternion"},
    {"=", 1, {OBJ, N, N, N}, BOO, Equal<QUATERNION>, kHelp, ""},
    {"+=", 1, {OBJ, N, N, N}, N, PlusAssign<QUATERNION>, kHelp, ""},
    {"-=", 1, {OBJ, N, N, N}, N, MinusAssign<QUATERNION>, kHelp, ""},
    {"*=", 1, {OBJ, N, N, N}, N, TimesAssign<QUATERNION>, "Math. Hamilton product", ""},
    {"_Slerp", 3, {OBJ, OBJ, NUM, N}, N, Slerp, "Math. q1 q2 t: spherical interpolation", ""},
    {"_GetMatrix", 0, {N, N, N, N}, OBJ, GetMatrix, "Math. The rotation matrix", "Matrix3x4"},
    {"_SetFromMatrix", 1, {OBJ, N, N, N}, N, SetFromMatrix, "Math. The rotation of the matrix", ""},
    {"_SetFromVectorRotation", 2, {OBJ, NUM, N, N}, N, SetFromVectorRotation, "Math. axis degrees", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& QuaternionDescriptor()
{
    return StaticDescriptor(g_quaternionDescriptor, QuaternionNatives, kQuaternionFields, QUATERNION::kClassName,
                            QUATERNION::Create);
}

NATIVE_FUNCTION& QUATERNION::Descriptor() { return QuaternionDescriptor(); }
