// The natives of "Matrix3x4" and its descriptor. A matrix maps row vectors,
// p x M = p.x i + p.y j + p.z k + o, and a product A x B applies A first,
// then B. Angles given are degrees; angles returned are degrees.
#include <algorithm>
#include <cmath>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/values/value_native_support.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/script/values/list.h"

using namespace value_natives;

namespace {

constexpr float kMatrixDegreesPerRadian = 57.2957763671875f;
constexpr float kHalfTurnDegrees = 180.0f;

NATIVE_FUNCTION* g_matrixDescriptor = nullptr;

MATRIX_3X4* Me(NATIVE_OBJECT* self) { return Self<MATRIX_3X4>(self); }
MATRIX_3X4* MatrixArgument(const SCRIPT_VALUE& value) { return Argument<MATRIX_3X4>(value); }

// Rows are i, j, k, o (x, y, z of each); column n is float n of rows i, j
// and k. NAME names the native in the message of a refused index.
template <void (qzsMatrix3x3::*SET)(int32_t, const qzsPoint3f&), const char* NAME>
bool SetLine(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    POINT_3* point = Argument<POINT_3>(arguments[1]);
    int32_t n;
    if (!me || !point || !IndexArgument(arguments[0], NAME, n))
        return false;
    qzsMatrix3x3& block = me->Matrix();
    (block.*SET)(n, point->Get());
    return NoResult(thread);
}

template <qzsPoint3f (qzsMatrix3x3::*GET)(int32_t) const, const char* NAME>
bool GetLine(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    int32_t n;
    if (!me || !IndexArgument(arguments[0], NAME, n))
        return false;
    const qzsMatrix3x3& block = me->Matrix();
    return NewResult<POINT_3>(thread, (block.*GET)(n));
}

constexpr char kSetRow[] = "_SetRow";
constexpr char kSetColumn[] = "_SetColumn";
constexpr char kGetRow[] = "_GetRow";
constexpr char kGetColumn[] = "_GetColumn";

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    POINT_3* point = Argument<POINT_3>(arguments[0]);
    if (!me || !point)
        return false;
    me->Matrix().setPosition(point->Get());
    return NoResult(thread);
}

bool GetPosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    return me && NewResult<POINT_3>(thread, me->Matrix().getPosition());
}

// The inverse of a rigid transform: rotation transposed, o = -o x that.
bool GetTransverse(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    return me && NewResult<MATRIX_3X4>(thread, me->Matrix().getTransverse());
}

bool Transverse(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    if (!me)
        return false;
    me->Matrix().transverse();
    return NoResult(thread);
}

// LIST [yaw pitch roll] in degrees.
bool GetRotationYPR(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    if (!me)
        return false;
    float angles[3];
    me->Matrix().getYPR(angles[0], angles[1], angles[2]);
    thread->result.Clear();
    thread->result.Reset(TYPE_LIST);
    for (float angle : angles) {
        SCRIPT_VALUE item;
        item.SetFloat(angle * kMatrixDegreesPerRadian);
        thread->result.GetList()->AddLast(item);
    }
    return true;
}

bool ThreeAngles(SCRIPT_VALUE* arguments, float (&radians)[3])
{
    for (int i = 0; i < 3; ++i) {
        if (!FloatArgument(arguments[i], radians[i]))
            return false;
        radians[i] *= qzRADIANS_PER_DEGREE;
    }
    return true;
}

// The rotation rows from yaw, pitch and roll; o unchanged.
bool SetRotationYPR(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    float radians[3];
    if (!me || !ThreeAngles(arguments, radians))
        return false;
    static_cast<qzsMatrix3x3&>(me->Matrix()).setRotationYPR(radians[0], radians[1], radians[2]);
    return NoResult(thread);
}

// One angle in degrees applied through an operation of the matrix in
// radians: the rotation rows alone (the 3x3 setters leave o), or the whole
// matrix (rotations after it, or pre-rotations before it).
template <class MATRIX, void (MATRIX::*APPLY)(float)>
bool ByAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    float degrees;
    if (!me || !FloatArgument(arguments[0], degrees))
        return false;
    (static_cast<MATRIX&>(me->Matrix()).*APPLY)(degrees * qzRADIANS_PER_DEGREE);
    return NoResult(thread);
}

// A frame at the position looking at the target, with up as its up.
bool LookAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    POINT_3* position = Argument<POINT_3>(arguments[0]);
    POINT_3* target = Argument<POINT_3>(arguments[1]);
    POINT_3* up = Argument<POINT_3>(arguments[2]);
    if (!me || !position || !target || !up)
        return false;
    me->Matrix().lookat(position->Get(), target->Get(), up->Get());
    return NoResult(thread);
}

bool GetEulerZYX(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    if (!me)
        return false;
    qzsPoint3f degrees;
    MatrixToEulerDegrees(me->Matrix(), degrees);
    return NewResult<POINT_3>(thread, degrees);
}

// The three axes from o, red, green and blue, in the active scene's debug
// lines for this frame.
bool Display(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    float length;
    if (!me || !FloatArgument(arguments[0], length))
        return false;
    DebugDrawAxes(me->Matrix(), length);
    return NoResult(thread);
}

// The angle in degrees of acos(c); a cosine a rounding step beyond 1 (a
// normalised row) is taken as 1.
float AcosDegrees(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)) * kHalfTurnDegrees / qzPI; }

qzsPoint3f UnitRowJ(const qzsMatrix3x4& m)
{
    qzsPoint3f v = m.j();
    v.normalize();
    return v;
}

// The heading of row j about the z axis, -180 to 180 degrees.
bool GetOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    if (!me)
        return false;
    const qzsPoint3f v = UnitRowJ(me->Matrix());
    const float theta = AcosDegrees(v.y);
    return FloatResult(thread, v.x >= 0.0f ? -theta : theta);
}

bool GetYaw(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    return me && FloatResult(thread, -AcosDegrees(UnitRowJ(me->Matrix()).z));
}

// New matrix: this transform seen from the frame m, inverse(m) x this for a
// rigid m.
bool FromRepere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    MATRIX_3X4* me = Me(self);
    MATRIX_3X4* frame = MatrixArgument(arguments[0]);
    return me && frame && NewResult<MATRIX_3X4>(thread, frame->Matrix().getTransverse() * me->Matrix());
}

const ITEM_TYPE kMatrixFields[] = {{NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""},
                                   {NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {N, ""}};

using M3 = qzsMatrix3x3;
using M4 = qzsMatrix3x4;

} // namespace

const NATIVE_ROW Matrix3x4Natives[] = {
    {"_Set", 1, {OBJ, N, N, N}, N, SetTo<MATRIX_3X4>, kHelp, ""},
    {"_SetRow", 2, {NUM, OBJ, N, N}, N, SetLine<&M3::setRow, kSetRow>, "Math. row (0 to 3) Point3", ""},
    {"_SetColumn", 2, {NUM, OBJ, N, N}, N, SetLine<&M3::setColumn, kSetColumn>, "Math. column (0 to 3) Point3", ""},
    {"_GetRow", 1, {NUM, N, N, N}, OBJ, GetLine<&M3::getRow, kGetRow>, "Math. row (0 to 3)", "Point3"},
    {"_GetColumn", 1, {NUM, N, N, N}, OBJ, GetLine<&M3::getColumn, kGetColumn>, "Math. column (0 to 3)", "Point3"},
    {"+", 1, {OBJ, N, N, N}, OBJ, Plus<MATRIX_3X4>, "Math. Row by row, fourth floats 0 0 0 1", "Matrix3x4"},
    {"-", 1, {OBJ, N, N, N}, OBJ, Minus<MATRIX_3X4>, "Math. Row by row, fourth floats 0 0 0 1", "Matrix3x4"},
    {"*", 1, {OBJ, N, N, N}, OBJ, Times<MATRIX_3X4>, "Math. This transform, then the other", "Matrix3x4"},
    {"+=", 1, {OBJ, N, N, N}, N, PlusAssign<MATRIX_3X4>, kHelp, ""},
    {"-=", 1, {OBJ, N, N, N}, N, MinusAssign<MATRIX_3X4>, kHelp, ""},
    {"*=", 1, {OBJ, N, N, N}, N, TimesAssign<MATRIX_3X4>, "Math. This transform, then the other", ""},
    {"_SetPosition", 1, {OBJ, N, N, N}, N, SetPosition, kHelp, ""},
    {"_GetPosition", 0, {N, N, N, N}, OBJ, GetPosition, kHelp, "Point3"},
    {"_GetTransverse", 0, {N, N, N, N}, OBJ, GetTransverse, "Math. The inverse of a rigid transform", "Matrix3x4"},
    {"_Transverse", 0, {N, N, N, N}, N, Transverse, "Math. Inverts a rigid transform", ""},
    {"_GetRotationYPR", 0, {N, N, N, N}, LST, GetRotationYPR, "Math. [ yaw pitch roll ] in degrees", ""},
    {"_SetRotationYPR", 3, {NUM, NUM, NUM, N}, N, SetRotationYPR, "Math. yaw pitch roll in degrees", ""},
    {"_SetRotationX", 1, {NUM, N, N, N}, N, ByAngle<M3, &M3::setRotationX>, "Math. degrees", ""},
    {"_SetRotationY", 1, {NUM, N, N, N}, N, ByAngle<M3, &M3::setRotationY>, "Math. degrees", ""},
    {"_SetRotationZ", 1, {NUM, N, N, N}, N, ByAngle<M3, &M3::setRotationZ>, "Math. degrees", ""},
    {"_RotateX", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::rotateX>, "Math. degrees", ""},
    {"_RotateY", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::rotateY>, "Math. degrees", ""},
    {"_RotateZ", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::rotateZ>, "Math. degrees", ""},
    {"_PreRotateX", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::preRotateX>, "Math. degrees", ""},
    {"_PreRotateY", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::preRotateY>, "Math. degrees", ""},
    {"_PreRotateZ", 1, {NUM, N, N, N}, N, ByAngle<M4, &M4::preRotateZ>, "Math. degrees", ""},
    {"_LookAt", 3, {OBJ, OBJ, OBJ, N}, N, LookAt, "Math. position target up", ""},
    {"_GetEulerZYX", 0, {N, N, N, N}, OBJ, GetEulerZYX, "Math. Euler angles in degrees", "Point3"},
    {"_Display", 1, {NUM, N, N, N}, N, Display, "Math. Draws the axes for one frame", ""},
    {"_GetOrientation", 0, {N, N, N, N}, NUM, GetOrientation, "Math. Heading of row j in degrees", ""},
    {"_GetYaw", 0, {N, N, N, N}, NUM, GetYaw, kHelp, ""},
    {"_FromRepere", 1, {OBJ, N, N, N}, OBJ, FromRepere, "Math. This transform in the frame of the matrix", "Matrix3x4"},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& Matrix3x4Descriptor()
{
    return StaticDescriptor(g_matrixDescriptor, Matrix3x4Natives, kMatrixFields, MATRIX_3X4::kClassName,
                            MATRIX_3X4::Create);
}

NATIVE_FUNCTION& MATRIX_3X4::Descriptor() { return Matrix3x4Descriptor(); }
