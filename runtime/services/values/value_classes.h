// The value classes of the game scripts: "Point2", "Point3", "Quaternion",
// "Plane" and "Matrix3x4", small arena objects that hold a few floats and
// compute with the engine's math structures.
//
// What always holds:
// - every object lives in the collected arena (New and Create answer null
//   when it is full) and holds nothing the collector must mark or rebase;
// - the fields that an object initialiser fills and the floats a save
//   writes are, in this order: Point2 x y; Point3 x y z; Quaternion x y z w;
//   Plane x y z d (the normal, then d); Matrix3x4 x y z of rows i, j, k, o;
// - a Matrix3x4 either owns its matrix (it starts as the identity) or
//   borrows the user matrix of an engine node: changing it changes the
//   node's transform, and it holds a counted reference to the node, so the
//   matrix it reads never outlives its owner;
// - an owning Matrix3x4 that became the user matrix of nodes keeps that
//   matrix on the heap (the collector moves the object, never the matrix)
//   and a counted reference to each node; when it is destroyed, each node
//   whose user matrix is still that matrix has it cleared;
// - a load reads the whole record before it changes the object: a record
//   that fails to read leaves the object as it was.
#pragma once

#include "engine/foundation/bounds.h"
#include "runtime/script/objects/native_row.h"

struct CLASS_REGISTRATION;
class qzcNode;
template <class T>
class qztPtrArray;

// The shared half of the classes whose fields are their floats: field
// writes, the printed form "x NUMERIC 1.000000 y NUMERIC ..." and the save
// record of N floats. CLASS names its kClassName, kArenaSize, kFieldNames,
// Registration() and Descriptor().
template <class CLASS, uint32_t N>
class FLOAT_VALUE : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kFieldCount = N;

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override { natives.push_back(&CLASS::Descriptor()); }
    const char* GetClassName() const override { return CLASS::kClassName; }
    uint32_t GetSize() const override { return CLASS::kArenaSize; }
    void Describe(STRING& out) override;
    // Field n takes float n; the value must be a number.
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    uint16_t GetFieldCount() const override { return N; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return CLASS::Registration(); }
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    float GetComponent(uint32_t index) const { return m_fields[index]; }
    void SetComponent(uint32_t index, float value) { m_fields[index] = value; }

protected:
    float m_fields[N] = {};
};

class POINT_2 : public FLOAT_VALUE<POINT_2, 2> {
public:
    static constexpr uint32_t kArenaSize = 36;
    static constexpr const char* kClassName = "Point2";
    static constexpr const char* kFieldNames[2] = {"x", "y"};

    static NATIVE_OBJECT* Create();
    static POINT_2* New(const qzsPoint2f& value);

    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    qzsPoint2f Get() const { return qzsPoint2f(m_fields); }
    void Set(const qzsPoint2f& p) { m_fields[0] = p.x, m_fields[1] = p.y; }
};

class POINT_3 : public FLOAT_VALUE<POINT_3, 3> {
public:
    static constexpr uint32_t kArenaSize = 40;
    static constexpr const char* kClassName = "Point3";
    static constexpr const char* kFieldNames[3] = {"x", "y", "z"};

    static NATIVE_OBJECT* Create();
    static POINT_3* New(const qzsPoint3f& value);

    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    qzsPoint3f Get() const { return qzsPoint3f(m_fields); }
    void Set(const qzsPoint3f& p) { m_fields[0] = p.x, m_fields[1] = p.y, m_fields[2] = p.z; }
};

class QUATERNION : public FLOAT_VALUE<QUATERNION, 4> {
public:
    static constexpr uint32_t kArenaSize = 44;
    static constexpr const char* kClassName = "Quaternion";
    static constexpr const char* kFieldNames[4] = {"x", "y", "z", "w"};

    static NATIVE_OBJECT* Create();
    static QUATERNION* New(const qzsQuat& value);

    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    qzsQuat Get() const { return qzsQuat(m_fields[0], m_fields[1], m_fields[2], m_fields[3]); }
    void Set(const qzsQuat& q) { m_fields[0] = q.x, m_fields[1] = q.y, m_fields[2] = q.z, m_fields[3] = q.w; }
};

// Starts as the plane z = 0 with its normal up: (0, 0, 1), d 0.
class PLANE : public FLOAT_VALUE<PLANE, 4> {
public:
    static constexpr uint32_t kArenaSize = 44;
    static constexpr const char* kClassName = "Plane";
    static constexpr const char* kFieldNames[4] = {"x", "y", "z", "d"};

    PLANE() { m_fields[2] = 1.0f; }
    static NATIVE_OBJECT* Create();
    static PLANE* New(const qzsPlane& value);

    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    qzsPlane Get() const { return qzsPlane(m_fields); }
    void Set(const qzsPlane& p) { m_fields[0] = p.normal.x, m_fields[1] = p.normal.y, m_fields[2] = p.normal.z, m_fields[3] = p.d; }
};

class MATRIX_3X4 : public NATIVE_OBJECT {
public:
    static constexpr uint32_t kArenaSize = 36;
    static constexpr uint32_t kFieldCount = 12;
    static constexpr const char* kClassName = "Matrix3x4";

    ~MATRIX_3X4() override;
    static NATIVE_OBJECT* Create();
    static MATRIX_3X4* New(const qzsMatrix3x4& value);
    // A Matrix3x4 over the node's user matrix (see above); null when the
    // arena is full, the node is null or it has no user matrix.
    static MATRIX_3X4* CreateBorrowing(qzcNode* node);
    static CLASS_REGISTRATION* Registration();
    static NATIVE_FUNCTION& Descriptor();

    void RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) override { natives.push_back(&Descriptor()); }
    const char* GetClassName() const override { return kClassName; }
    uint32_t GetSize() const override { return kArenaSize; }
    // For each row r: "Row", r, " Point3 ", U+0001, x, ", ", y, ", ", z,
    // " ", U+0001.
    void Describe(STRING& out) override;
    // Field n (0 to 11) is component n mod 3 of row n div 3.
    bool SetField(uint16_t index, const SCRIPT_VALUE* value, VM_THREAD* thread) override;
    uint16_t GetFieldCount() const override { return kFieldCount; }
    CLASS_REGISTRATION* GetClassRegistration() const override { return Registration(); }
    // 'DAT_', the twelve floats, 'END_'.
    bool Save(IO& io, FIRST_REFERENCE_LIST* saved) override;
    // Tags until 'END_', each 'DAT_' followed by twelve floats; any other
    // tag fails.
    NATIVE_OBJECT* Load(IO& io, VM_THREAD* thread) override;

    qzsMatrix3x4 Get() const { return Matrix(); }
    void Set(const qzsMatrix3x4& m) { Matrix().set(m); }
    // A borrowing object whose node no longer has a user matrix reads and
    // writes its own copy, taken when it began to borrow.
    qzsMatrix3x4& Matrix();
    const qzsMatrix3x4& Matrix() const;
    bool IsBorrowing() const { return m_lender != nullptr; }
    // The matrix a node would hold as its user matrix to use this object:
    // the lender's user matrix, the heap matrix of an installed owner, or
    // null.
    qzsMatrix3x4* UserAddress() const;

    // Makes this object's matrix the node's user matrix (an owning object
    // only; false for a borrowing one or a null node).
    bool InstallOn(qzcNode* node);
    // The node's user matrix is cleared when it is this object's; the
    // object forgets the node (a borrowing one keeps a copy of the values).
    void DetachFrom(qzcNode* node);
    // From now on the object borrows the node's user matrix; what it owned
    // is released first (and cleared from the nodes that used it).
    bool BorrowFrom(qzcNode* node);
    // An owning object takes its matrix back from every node using it
    // (their user matrices are cleared); a borrowing one is left as it is.
    void DetachAll();

private:

    // The matrix of an owning object that no node uses; a borrowing one's
    // copy of its values.
    qzsMatrix3x4 m_own{1.0f};
    // Set once an owning object is a node's user matrix; owned.
    qzsMatrix3x4* m_shared = nullptr;
    // The nodes using m_shared (counted); null until the first.
    qztPtrArray<qzcNode>* m_users = nullptr;
    // The node whose user matrix a borrowing object reads (counted).
    qzcNode* m_lender = nullptr;
};

extern CLASS_REGISTRATION Point2Registration;
extern CLASS_REGISTRATION Point3Registration;
extern CLASS_REGISTRATION QuaternionRegistration;
extern CLASS_REGISTRATION PlaneRegistration;
extern CLASS_REGISTRATION Matrix3x4Registration;

// The object a value holds when it is exactly of that class (a script class
// of the same name does not pass); null otherwise.
template <class CLASS>
CLASS* ValueObjectOf(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT || !value.GetObject())
        return nullptr;
    NATIVE_OBJECT* object = value.GetObject();
    return object->GetClassRegistration() == CLASS::Registration() ? static_cast<CLASS*>(object) : nullptr;
}
