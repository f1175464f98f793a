// The natives of "Point3" and "Point2" and their descriptors. Points are
// row vectors: p x M maps p through the matrix M, position included.
#include "runtime/services/values/value_native_support.h"
#include "runtime/services/values/value_natives.h"

using namespace value_natives;

namespace {

// Starts null and belongs to Point3Descriptor alone, which hands it to StaticDescriptor; Point2
// has its own pointer because the two classes must not share a descriptor.
NATIVE_FUNCTION* g_point3Descriptor = nullptr;
NATIVE_FUNCTION* g_point2Descriptor = nullptr;

// New Point3: the cross product this x p, or this mapped through a
// Matrix3x4 (position included).
bool Point3Times(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    POINT_3* me = Self<POINT_3>(self);
    if (!me)
        return false;
    // The class of the argument picks the meaning: a Point3 is tried first, then a Matrix3x4, and
    // an argument that is neither ends in the false below.
    if (POINT_3* other = Argument<POINT_3>(arguments[0]))
        return NewResult<POINT_3>(thread, me->Get() ^ other->Get());
    // Matrix() gives the live matrix, so for a Matrix3x4 that borrows from a node the point goes
    // through the node's current transform.
    if (MATRIX_3X4* matrix = Argument<MATRIX_3X4>(arguments[0]))
        return NewResult<POINT_3>(thread, me->Get() * matrix->Matrix());
    return false;
}

// The in-place form of Point3Times, for a Point3 only: a Matrix3x4 fails here and leaves this
// point unchanged.
bool Point3TimesAssign(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    POINT_3* me = Self<POINT_3>(self);
    POINT_3* other = Argument<POINT_3>(arguments[0]);
    if (!me || !other)
        return false;
    // Get returns copies and the product is complete before Set writes, so p *= p reads no
    // half-written point.
    me->Set(me->Get() ^ other->Get());
    return NoResult(thread);
}

// New Point3: this point in the frame of the matrix, (this - o) times the
// transpose of the rotation rows (exact for a rigid frame).
bool Point3FromRepere(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    POINT_3* me = Self<POINT_3>(self);
    MATRIX_3X4* frame = Argument<MATRIX_3X4>(arguments[0]);
    if (!me || !frame)
        return false;
    const qzsMatrix3x4& m = frame->Matrix();
    // Each result component is the dot product of (this - o) with one rotation row. With i = (0,
    // 1, 0), j = (-1, 0, 0), k = (0, 0, 1) and o = (10, 0, 0), the point (10, 5, 0) becomes (0, 5,
    // 0) after the subtraction and (5, 0, 0) in the frame.
    return NewResult<POINT_3>(thread, (me->Get() - m.o()) * m.getTranspose());
}

// The planar cross product this.x p.y - this.y p.x, in both components.
bool Point2Times(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    POINT_2* me = Self<POINT_2>(self);
    POINT_2* other = Argument<POINT_2>(arguments[0]);
    if (!me || !other)
        return false;
    // For this = (1, 2) and p = (3, 4) the number is 1 * 4 - 2 * 3 = -2, so the script gets the
    // Point2 (-2, -2). Swapping the operands flips the sign.
    const float cross = me->Get() ^ other->Get();
    return NewResult<POINT_2>(thread, qzsPoint2f(cross, cross));
}

// Computes the same number as Point2Times but stores it in this point. Both old components are
// needed for the number, so it is finished before either one is overwritten.
bool Point2TimesAssign(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    POINT_2* me = Self<POINT_2>(self);
    POINT_2* other = Argument<POINT_2>(arguments[0]);
    if (!me || !other)
        return false;
    const float cross = me->Get() ^ other->Get();
    me->Set(qzsPoint2f(cross, cross));
    return NoResult(thread);
}

// The field lists, one number per float, in front of each table.
const ITEM_TYPE kPoint3Fields[] = {{NUM, ""}, {NUM, ""}, {NUM, ""}, {N, ""}};
// One NUM for each float of POINT_2, in the order SetField counts them, closed by an N entry.
const ITEM_TYPE kPoint2Fields[] = {{NUM, ""}, {NUM, ""}, {N, ""}};

} // namespace

// A row gives the script name, the argument count, four argument types padded with N, the result
// type, the handler, the help text and, where the result is an object, its class name. OBJ does
// not say which class is wanted, so the handlers above check that themselves and answer false. The
// count must cover each arguments[i] a handler reads.
const NATIVE_ROW Point3Natives[] = {
    {"_Set", 1, {OBJ, N, N, N}, N, SetTo<POINT_3>, kHelp, ""},
    {"_SetXYZ", 3, {NUM, NUM, NUM, N}, N, SetAll<POINT_3>, kHelp, ""},
    {"_SetX", 1, {NUM, N, N, N}, N, SetComponent<POINT_3, 0>, kHelp, ""},
    {"_SetY", 1, {NUM, N, N, N}, N, SetComponent<POINT_3, 1>, kHelp, ""},
    {"_SetZ", 1, {NUM, N, N, N}, N, SetComponent<POINT_3, 2>, kHelp, ""},
    {"_GetX", 0, {N, N, N, N}, NUM, GetComponent<POINT_3, 0>, kHelp, ""},
    {"_GetY", 0, {N, N, N, N}, NUM, GetComponent<POINT_3, 1>, kHelp, ""},
    {"_GetZ", 0, {N, N, N, N}, NUM, GetComponent<POINT_3, 2>, kHelp, ""},
    {"_Normalize", 0, {N, N, N, N}, N, Normalize<POINT_3>, kHelp, ""},
    {"_Length", 0, {N, N, N, N}, NUM, Length<POINT_3>, kHelp, ""},
    {"+", 1, {OBJ, N, N, N}, OBJ, Plus<POINT_3>, kHelp, "Point3"},
    {"-", 1, {OBJ, N, N, N}, OBJ, Minus<POINT_3>, kHelp, "Point3"},
    {"*", 1, {OBJ, N, N, N}, OBJ, Point3Times, "Math. Cross product with a Point3, or the point through a Matrix3x4", "Point3"},
    {".", 1, {OBJ, N, N, N}, NUM, Dot<POINT_3>, "Math. Dot product", ""},
    {"=", 1, {OBJ, N, N, N}, BOO, Equal<POINT_3>, kHelp, ""},
    {"+=", 1, {OBJ, N, N, N}, N, PlusAssign<POINT_3>, kHelp, ""},
    {"-=", 1, {OBJ, N, N, N}, N, MinusAssign<POINT_3>, kHelp, ""},
    {"*=", 1, {OBJ, N, N, N}, N, Point3TimesAssign, "Math. Cross product", ""},
    {"_FromRepere", 1, {OBJ, N, N, N}, OBJ, Point3FromRepere, "Math. The point in the frame of the matrix", "Point3"},
    {"_Scale", 1, {NUM, N, N, N}, N, Scale<POINT_3>, kHelp, ""},
    NATIVE_ROW_END,
};

// Unlike the Point3 table, "*" takes no matrix here and there is no _FromRepere. The component
// numbers in the rows must stay below 2, the number of floats a POINT_2 holds.
const NATIVE_ROW Point2Natives[] = {
    {"_Set", 1, {OBJ, N, N, N}, N, SetTo<POINT_2>, kHelp, ""},
    {"_SetXY", 2, {NUM, NUM, N, N}, N, SetAll<POINT_2>, kHelp, ""},
    {"_SetX", 1, {NUM, N, N, N}, N, SetComponent<POINT_2, 0>, kHelp, ""},
    {"_SetY", 1, {NUM, N, N, N}, N, SetComponent<POINT_2, 1>, kHelp, ""},
    {"_GetX", 0, {N, N, N, N}, NUM, GetComponent<POINT_2, 0>, kHelp, ""},
    {"_GetY", 0, {N, N, N, N}, NUM, GetComponent<POINT_2, 1>, kHelp, ""},
    {"_Normalize", 0, {N, N, N, N}, N, Normalize<POINT_2>, kHelp, ""},
    {"_Length", 0, {N, N, N, N}, NUM, Length<POINT_2>, kHelp, ""},
    {"+", 1, {OBJ, N, N, N}, OBJ, Plus<POINT_2>, kHelp, "Point2"},
    {"-", 1, {OBJ, N, N, N}, OBJ, Minus<POINT_2>, kHelp, "Point2"},
    {"*", 1, {OBJ, N, N, N}, OBJ, Point2Times, "Math. Planar cross product in both components", "Point2"},
    {".", 1, {OBJ, N, N, N}, NUM, Dot<POINT_2>, "Math. Dot product", ""},
    {"=", 1, {OBJ, N, N, N}, BOO, Equal<POINT_2>, kHelp, ""},
    {"+=", 1, {OBJ, N, N, N}, N, PlusAssign<POINT_2>, kHelp, ""},
    {"-=", 1, {OBJ, N, N, N}, N, MinusAssign<POINT_2>, kHelp, ""},
    {"*=", 1, {OBJ, N, N, N}, N, Point2TimesAssign, "Math. Planar cross product in both components", ""},
    {"_Scale", 1, {NUM, N, N, N}, N, Scale<POINT_2>, kHelp, ""},
    NATIVE_ROW_END,
};

// The pointer, table, field list, class name and factory passed here must all belong to the same
// class. RegisterNatives keeps the address of the returned descriptor in its list, so it has to
// outlive the call.
NATIVE_FUNCTION& Point3Descriptor()
{
    return StaticDescriptor(g_point3Descriptor, Point3Natives, kPoint3Fields, POINT_3::kClassName, POINT_3::Create);
}

NATIVE_FUNCTION& Point2Descriptor()
{
    return StaticDescriptor(g_point2Descriptor, Point2Natives, kPoint2Fields, POINT_2::kClassName, POINT_2::Create);
}

// FLOAT_VALUE::RegisterNatives reaches the table above through this function, so a class built on
// that template needs such a definition to link.
NATIVE_FUNCTION& POINT_3::Descriptor() { return Point3Descriptor(); }
NATIVE_FUNCTION& POINT_2::Descriptor() { return Point2Descriptor(); }
