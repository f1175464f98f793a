// The value objects: their fields, printed forms, save records, factories
// and class registrations (see value_classes.h).
#include "runtime/services/values/value_classes.h"

#include <new>

#include "engine/scene/base/node.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/base/files/io.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

// The one-unit separator that lets the editor split a described row.
constexpr char16_t kSeparator = 1;

// The name passed in, such as "POINT_2", is not the class name the scripts see, which is
// kClassName ("Point2").
template <class CLASS>
CLASS_REGISTRATION MakeRegistration(const char* name)
{
    // Runs the constructor in memory the caller supplies, which sets the virtual table and the
    // starting values (a PLANE gets its normal (0, 0, 1)). Null memory is passed over.
    return {[](void* memory) {
                if (memory)
                    new (memory) CLASS();
            },
            name, CLASS::Create};
}

// A new object of the class holding the value, or null when the arena is
// full.
template <class CLASS, class VALUE>
CLASS* NewHolding(const VALUE& value)
{
    // The allocation may run a collection that moves arena objects, and value is read only
    // afterwards, so it must not refer to a field inside such an object.
    CLASS* object = NewInArena<CLASS>();
    if (object)
        object->Set(value);
    return object;
}

} // namespace

template <class CLASS, uint32_t N>
void FLOAT_VALUE<CLASS, N>::Describe(STRING& out)
{
    for (uint32_t i = 0; i < N; ++i) {
        // The space goes in front of each field but the first, so the text has none at its end.
        if (i > 0)
            out.AppendUtf8(" ");
        out.AppendUtf8(CLASS::kFieldNames[i]);
        out.AppendUtf8(" NUMERIC ");
        out.AppendFloat(m_fields[i]);
    }
}

template <class CLASS, uint32_t N>
bool FLOAT_VALUE<CLASS, N>::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD*)
{
    // The checks come before the write, so a refused index or type leaves the float as it was.
    if (index >= N || !value || value->type != TYPE_NUMERIC)
        return false;
    m_fields[index] = value->AsFloat();
    return true;
}

template <class CLASS, uint32_t N>
bool FLOAT_VALUE<CLASS, N>::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    bool good = true;
    // The write stands left of the &&, so the remaining floats are still written after one fails;
    // swapped, the first failure would skip them.
    for (float field : m_fields)
        good = io.WriteFloat(field) && good;
    return good;
}

// The record has no tag or count, only N floats in field order, so changing N or the order changes
// what existing saves mean.
template <class CLASS, uint32_t N>
NATIVE_OBJECT* FLOAT_VALUE<CLASS, N>::Load(IO& io, VM_THREAD*)
{
    float read[N];
    for (float& field : read)
        if (!io.ReadFloat(field))
            return nullptr;
    for (uint32_t i = 0; i < N; ++i)
        m_fields[i] = read[i];
    return this;
}

// The member definitions are in this source file, so each class built on FLOAT_VALUE needs an
// instantiation here or its virtual functions will not link.
template class FLOAT_VALUE<POINT_2, 2>;
template class FLOAT_VALUE<POINT_3, 3>;
template class FLOAT_VALUE<QUATERNION, 4>;
template class FLOAT_VALUE<PLANE, 4>;

// The address of a registration is the identity of its class: ValueObjectOf compares it to tell
// the classes apart, so each class needs exactly one.
CLASS_REGISTRATION Point2Registration = MakeRegistration<POINT_2>("POINT_2");
CLASS_REGISTRATION Point3Registration = MakeRegistration<POINT_3>("POINT_3");
CLASS_REGISTRATION QuaternionRegistration = MakeRegistration<QUATERNION>("QUATERNION");
CLASS_REGISTRATION PlaneRegistration = MakeRegistration<PLANE>("PLANE");
CLASS_REGISTRATION Matrix3x4Registration = MakeRegistration<MATRIX_3X4>("MATRIX_3X4");

NATIVE_OBJECT* POINT_2::Create() { return NewInArena<POINT_2>(); }
POINT_2* POINT_2::New(const qzsPoint2f& value) { return NewHolding<POINT_2>(value); }
CLASS_REGISTRATION* POINT_2::Registration() { return &Point2Registration; }

NATIVE_OBJECT* POINT_3::Create() { return NewInArena<POINT_3>(); }
POINT_3* POINT_3::New(const qzsPoint3f& value) { return NewHolding<POINT_3>(value); }
CLASS_REGISTRATION* POINT_3::Registration() { return &Point3Registration; }

NATIVE_OBJECT* QUATERNION::Create() { return NewInArena<QUATERNION>(); }
QUATERNION* QUATERNION::New(const qzsQuat& value) { return NewHolding<QUATERNION>(value); }
CLASS_REGISTRATION* QUATERNION::Registration() { return &QuaternionRegistration; }

NATIVE_OBJECT* PLANE::Create() { return NewInArena<PLANE>(); }
PLANE* PLANE::New(const qzsPlane& value) { return NewHolding<PLANE>(value); }
CLASS_REGISTRATION* PLANE::Registration() { return &PlaneRegistration; }

NATIVE_OBJECT* MATRIX_3X4::Create() { return NewInArena<MATRIX_3X4>(); }

MATRIX_3X4* MATRIX_3X4::New(const qzsMatrix3x4& value) { return NewHolding<MATRIX_3X4>(value); }

MATRIX_3X4* MATRIX_3X4::CreateBorrowing(qzcNode* node)
{
    if (!node || !node->GetUserTM())
        return nullptr;
    qztPtr<qzcNode> held(node);  // the allocation may run a collection
    MATRIX_3X4* object = NewInArena<MATRIX_3X4>();
    if (object)
        object->BorrowFrom(node);
    return object;
}

MATRIX_3X4::~MATRIX_3X4()
{
    // Does nothing for a borrowing object, whose m_shared is null. The lender keeps its user
    // matrix and only the reference to it is given back.
    DetachAll();
    if (m_lender)
        m_lender->Release();
    m_lender = nullptr;
}

// The answer is worked out on each call, so don't keep the reference: InstallOn, BorrowFrom and
// DetachAll change which matrix is in use, and a collection can move m_own along with the object.
qzsMatrix3x4& MATRIX_3X4::Matrix()
{
    if (qzsMatrix3x4* user = UserAddress())
        return *user;
    return m_own;
}

const qzsMatrix3x4& MATRIX_3X4::Matrix() const { return const_cast<MATRIX_3X4*>(this)->Matrix(); }

// m_lender and m_shared are never both set: InstallOn refuses a borrowing object, and BorrowFrom
// drops m_shared before it sets m_lender.
qzsMatrix3x4* MATRIX_3X4::UserAddress() const { return m_lender ? m_lender->GetUserTM() : m_shared; }

bool MATRIX_3X4::InstallOn(qzcNode* node)
{
    if (!node || m_lender)
        return false;
    // The first node moves the values to the heap; later nodes get the same matrix, so one change
    // reaches them all. From here m_own is out of date until DetachAll copies the values back.
    if (!m_shared) {
        m_shared = new qzsMatrix3x4(m_own);
        m_users = new qztPtrArray<qzcNode>();
    }
    // A node installed twice is listed once, so a single remove in DetachFrom is enough to forget
    // it.
    m_users->addOnce(node);
    node->SetUserTM(m_shared);
    return true;
}

void MATRIX_3X4::DetachFrom(qzcNode* node)
{
    if (!node)
        return;
    if (m_lender == node) {
        // The values are copied before the clear, because Matrix() falls back to m_own once the
        // lender has no user matrix. m_lender itself stays set.
        if (node->GetUserTM())
            m_own = *node->GetUserTM();
        node->SetUserTM(nullptr);
        return;
    }
    // The node may have been given another matrix since, and that one must stay. The removal comes
    // last because it gives up the counted reference to the node.
    if (m_shared && node->GetUserTM() == m_shared)
        node->SetUserTM(nullptr);
    if (m_users)
        m_users->remove(node);
}

bool MATRIX_3X4::BorrowFrom(qzcNode* node)
{
    if (!node || !node->GetUserTM())
        return false;
    DetachAll();
    // The new reference is taken before the old one is released, so borrowing again from the same
    // node cannot drop its last reference in between.
    node->AddRef();
    if (m_lender)
        m_lender->Release();
    m_lender = node;
    m_own = *node->GetUserTM();
    return true;
}

void MATRIX_3X4::DetachAll()
{
    // m_users is created and deleted together with m_shared, so this test covers both pointers.
    if (!m_shared)
        return;
    m_own = *m_shared;
    for (int32_t i = 0; i < m_users->size(); ++i)
        if ((*m_users)[i]->GetUserTM() == m_shared)
            (*m_users)[i]->SetUserTM(nullptr);
    // Deleted only after the loop, since until then nodes may still point at m_shared; the values
    // already went back to m_own.
    delete m_users;
    delete m_shared;
    m_users = nullptr;
    m_shared = nullptr;
}

CLASS_REGISTRATION* MATRIX_3X4::Registration() { return &Matrix3x4Registration; }

void MATRIX_3X4::Describe(STRING& out)
{
    const qzsMatrix3x4& m = Matrix();
    // Rows 0 to 2 are i, j and k, and row 3 is the position o.
    for (int32_t r = 0; r < 4; ++r) {
        out.AppendUtf8("Row");
        out.AppendInteger(r);
        out.AppendUtf8(" Point3 ");
        out.AppendUnits(&kSeparator, 1);
        for (int32_t c = 0; c < 3; ++c) {
            if (c > 0)
                out.AppendUtf8(", ");
            out.AppendFloat(m.m[r][c]);
        }
        out.AppendUtf8(" ");
        out.AppendUnits(&kSeparator, 1);
    }
}

bool MATRIX_3X4::SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD*)
{
    if (index >= kFieldCount || !value || value->type != TYPE_NUMERIC)
        return false;
    // Index 10 gives row 3, column 1: the y of the position. On a borrowed or installed matrix the
    // write changes the node's transform at once.
    Matrix().m[index / 3][index % 3] = value->AsFloat();
    return true;
}

bool MATRIX_3X4::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    // Only the values are saved, not the lender or the nodes using the matrix. Each write is tried
    // even if an earlier one failed.
    bool good = io.WriteULong(kTagData);
    good = WriteMatrix3x4(io, Matrix()) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* MATRIX_3X4::Load(IO& io, VM_THREAD*)
{
    // Starts from the current values, so a record with only the end tag loads and changes nothing;
    // with several data blocks the last one counts.
    qzsMatrix3x4 read(Matrix());
    for (;;) {
        uint32_t tag;
        if (!io.ReadULong(tag))
            return nullptr;
        if (tag == kTagEnd)
            break;
        if (tag != kTagData || !ReadMatrix3x4(io, read))
            return nullptr;
    }
    Set(read);
    return this;
}
