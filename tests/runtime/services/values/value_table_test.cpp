// The native tables of the value classes against the lists written from the
// classes' documentation: every row's name, argument count, argument and
// result types and returned class, in order (compiled programs store row
// numbers); the descriptors, field lists, class registrations and object
// slots; and for every row, argument checking as a table: wrong types,
// objects of another class and missing arguments fail before anything
// changes, while the declared arguments succeed.
#include <cstring>

#include "runtime/services/values/value_natives.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/vector.h"
#include "tests/runtime/services/values/value_fixture.h"

namespace {

// Short names keep each documented row on one line. N stands both for an argument that is not
// there and for a native without a result.
constexpr uint32_t N = TYPE_NONE, NUM = TYPE_NUMERIC, OBJ = TYPE_OBJECT, BOO = TYPE_BOOLEAN, LST = TYPE_LIST;

// One row as documented: name, required count, the declared types of the
// required arguments with the class each object argument must be, the
// result type and the class of an object result.
struct EXPECTED_ROW {
    const char* name;
    uint32_t required;
    // Has room for three types only; DeclaredType supplies the fourth. Entries a row leaves out
    // are filled with zeros, so read them through DeclaredType, which never looks past the
    // required count.
    uint32_t types[3];
    // Read only for object arguments. A number standing before an object needs a null as its place
    // holder, as in "_SetRow".
    const char* classes[3];
    uint32_t result;
    // An empty text when the result is not an object, which is also what the native row itself
    // must carry.
    const char* resultClass;
};

struct EXPECTED_TABLE {
    const char* className;
    // A function, not a reference, so the descriptor is fetched when a test runs and not when the
    // list is built.
    NATIVE_FUNCTION& (*descriptor)();
    const NATIVE_ROW* table;
    std::vector<EXPECTED_ROW> rows;
};

// These names are both the expected texts and the keys by which ValueArgumentTest::Make picks a
// sample object.
const char* const P3 = "Point3";
const char* const P2 = "Point2";
const char* const QU = "Quaternion";
const char* const PL = "Plane";
const char* const MX = "Matrix3x4";

// Written by hand and never derived from the native tables, so a row that is moved, renamed or
// retyped there shows as a difference. A row added to a native table has to be added here at the
// same position.
std::vector<EXPECTED_TABLE> ExpectedTables()
{
    return {
        {"Point3", Point3Descriptor, Point3Natives,
         {
             {"_Set", 1, {OBJ}, {P3}, N, ""},
             {"_SetXYZ", 3, {NUM, NUM, NUM}, {}, N, ""},
             {"_SetX", 1, {NUM}, {}, N, ""},
             {"_SetY", 1, {NUM}, {}, N, ""},
             {"_SetZ", 1, {NUM}, {}, N, ""},
             {"_GetX", 0, {}, {}, NUM, ""},
             {"_GetY", 0, {}, {}, NUM, ""},
             {"_GetZ", 0, {}, {}, NUM, ""},
             {"_Normalize", 0, {}, {}, N, ""},
             {"_Length", 0, {}, {}, NUM, ""},
             {"+", 1, {OBJ}, {P3}, OBJ, P3},
             {"-", 1, {OBJ}, {P3}, OBJ, P3},
             {"*", 1, {OBJ}, {P3}, OBJ, P3},  // also a Matrix3x4, tested apart
             {".", 1, {OBJ}, {P3}, NUM, ""},
             {"=", 1, {OBJ}, {P3}, BOO, ""},
             {"+=", 1, {OBJ}, {P3}, N, ""},
             {"-=", 1, {OBJ}, {P3}, N, ""},
             {"*=", 1, {OBJ}, {P3}, N, ""},
             {"_FromRepere", 1, {OBJ}, {MX}, OBJ, P3},
             {"_Scale", 1, {NUM}, {}, N, ""},
         }},
        {"Point2", Point2Descriptor, Point2Natives,
         {
             {"_Set", 1, {OBJ}, {P2}, N, ""},
             {"_SetXY", 2, {NUM, NUM}, {}, N, ""},
             {"_SetX", 1, {NUM}, {}, N, ""},
             {"_SetY", 1, {NUM}, {}, N, ""},
             {"_GetX", 0, {}, {}, NUM, ""},
             {"_GetY", 0, {}, {}, NUM, ""},
             {"_Normalize", 0, {}, {}, N, ""},
             {"_Length", 0, {}, {}, NUM, ""},
             {"+", 1, {OBJ}, {P2}, OBJ, P2},
             {"-", 1, {OBJ}, {P2}, OBJ, P2},
             {"*", 1, {OBJ}, {P2}, OBJ, P2},
             {".", 1, {OBJ}, {P2}, NUM, ""},
             {"=", 1, {OBJ}, {P2}, BOO, ""},
             {"+=", 1, {OBJ}, {P2}, N, ""},
             {"-=", 1, {OBJ}, {P2}, N, ""},
             {"*=", 1, {OBJ}, {P2}, N, ""},
             {"_Scale", 1, {NUM}, {}, N, ""},
         }},
        {"Quaternion", QuaternionDescriptor, QuaternionNatives,
         {
             {"_Set", 1, {OBJ}, {QU}, N, ""},
             {"_SetXYZW", 4, {NUM, NUM, NUM}, {}, N, ""},  // the fourth is a number too
             {"_SetX", 1, {NUM}, {}, N, ""},
             {"_SetY", 1, {NUM}, {}, N, ""},
             {"_SetZ", 1, {NUM}, {}, N, ""},
             {"_SetW", 1, {NUM}, {}, N, ""},
             {"_GetX", 0, {}, {}, NUM, ""},
             {"_GetY", 0, {}, {}, NUM, ""},
             {"_GetZ", 0, {}, {}, NUM, ""},
             {"_GetW", 0, {}, {}, NUM, ""},
             {"_Normalize", 0, {}, {}, N, ""},
             {"_Length", 0, {}, {}, NUM, ""},
             {"+", 1, {OBJ}, {QU}, OBJ, QU},
             {"-", 1, {OBJ}, {QU}, OBJ, QU},
             {"*", 1, {OBJ}, {QU}, OBJ, QU},
             {"=", 1, {OBJ}, {QU}, BOO, ""},
             {"+=", 1, {OBJ}, {QU}, N, ""},
             {"-=", 1, {OBJ}, {QU}, N, ""},
             {"*=", 1, {OBJ}, {QU}, N, ""},
             {"_Slerp", 3, {OBJ, OBJ, NUM}, {QU, QU}, N, ""},
             {"_GetMatrix", 0, {}, {}, OBJ, MX},
             {"_SetFromMatrix", 1, {OBJ}, {MX}, N, ""},
             {"_SetFromVectorRotation", 2, {OBJ, NUM}, {P3}, N, ""},
         }},
        {"Plane", PlaneDescriptor, PlaneNatives,
         {
             {"_Set", 1, {OBJ}, {PL}, N, ""},
             {"_SetXYZD", 4, {NUM, NUM, NUM}, {}, N, ""},  // the fourth is a number too
             {"_SetX", 1, {NUM}, {}, N, ""},
             {"_SetY", 1, {NUM}, {}, N, ""},
             {"_SetZ", 1, {NUM}, {}, N, ""},
             {"_SetD", 1, {NUM}, {}, N, ""},
             {"_GetX", 0, {}, {}, NUM, ""},
             {"_GetY", 0, {}, {}, NUM, ""},
             {"_GetZ", 0, {}, {}, NUM, ""},
             {"_GetD", 0, {}, {}, NUM, ""},
             {"_SetABC", 3, {OBJ, OBJ, OBJ}, {P3, P3, P3}, N, ""},
             {"_SetVN", 2, {OBJ, OBJ}, {P3, P3}, N, ""},
             {"_IntersectLine", 2, {OBJ, OBJ}, {P3, P3}, LST, ""},
         }},
        {"Matrix3x4", Matrix3x4Descriptor, Matrix3x4Natives,
         {
             {"_Set", 1, {OBJ}, {MX}, N, ""},
             {"_SetRow", 2, {NUM, OBJ}, {nullptr, P3}, N, ""},
             {"_SetColumn", 2, {NUM, OBJ}, {nullptr, P3}, N, ""},
             {"_GetRow", 1, {NUM}, {}, OBJ, P3},
             {"_GetColumn", 1, {NUM}, {}, OBJ, P3},
             {"+", 1, {OBJ}, {MX}, OBJ, MX},
             {"-", 1, {OBJ}, {MX}, OBJ, MX},
             {"*", 1, {OBJ}, {MX}, OBJ, MX},
             {"+=", 1, {OBJ}, {MX}, N, ""},
             {"-=", 1, {OBJ}, {MX}, N, ""},
             {"*=", 1, {OBJ}, {MX}, N, ""},
             {"_SetPosition", 1, {OBJ}, {P3}, N, ""},
             {"_GetPosition", 0, {}, {}, OBJ, P3},
             {"_GetTransverse", 0, {}, {}, OBJ, MX},
             {"_Transverse", 0, {}, {}, N, ""},
             {"_GetRotationYPR", 0, {}, {}, LST, ""},
             {"_SetRotationYPR", 3, {NUM, NUM, NUM}, {}, N, ""},
             {"_SetRotationX", 1, {NUM}, {}, N, ""},
             {"_SetRotationY", 1, {NUM}, {}, N, ""},
             {"_SetRotationZ", 1, {NUM}, {}, N, ""},
             {"_RotateX", 1, {NUM}, {}, N, ""},
             {"_RotateY", 1, {NUM}, {}, N, ""},
             {"_RotateZ", 1, {NUM}, {}, N, ""},
             {"_PreRotateX", 1, {NUM}, {}, N, ""},
             {"_PreRotateY", 1, {NUM}, {}, N, ""},
             {"_PreRotateZ", 1, {NUM}, {}, N, ""},
             {"_LookAt", 3, {OBJ, OBJ, OBJ}, {P3, P3, P3}, N, ""},
             {"_GetEulerZYX", 0, {}, {}, OBJ, P3},
             {"_Display", 1, {NUM}, {}, N, ""},
             {"_GetOrientation", 0, {}, {}, NUM, ""},
             {"_GetYaw", 0, {}, {}, NUM, ""},
             {"_FromRepere", 1, {OBJ}, {MX}, OBJ, MX},
         }},
    };
}

// The declared type of argument i of an expected row (the fourth numbers
// of _SetXYZW and _SetXYZD are written out here).
uint32_t DeclaredType(const EXPECTED_ROW& row, uint32_t i)
{
    // For "_SetXYZ", arguments 0 to 2 are numbers and argument 3 is N. Positions from the required
    // count on answer N whatever the array holds.
    if (i < 3)
        return i < row.required ? row.types[i] : N;
    // Holds only while the fourth argument of each four-argument row is a number; a row with an
    // object there would need a wider array.
    return row.required == 4 ? NUM : N;
}

using ValueTableTest = ValueTest;

TEST_F(ValueTableTest, EveryTableHoldsTheDocumentedRowsInOrder)
{
    for (const EXPECTED_TABLE& expected : ExpectedTables()) {
        SCOPED_TRACE(expected.className);
        NATIVE_FUNCTION& descriptor = expected.descriptor();
        // The rows below are read straight from the expected table, so the descriptor must use
        // that very array, or the test would examine rows the descriptor does not offer.
        ASSERT_EQ(descriptor.table, expected.table);
        uint32_t count = 0;
        // Counts up to the first row GetRow refuses, so the length comes from the table itself.
        while (descriptor.GetRow(count))
            ++count;
        // Must stop the test on a difference, since the loop below indexes the expected rows with
        // this count.
        ASSERT_EQ(count, expected.rows.size());
        for (uint32_t n = 0; n < count; ++n) {
            const NATIVE_ROW& row = expected.table[n];
            const EXPECTED_ROW& want = expected.rows[n];
            SCOPED_TRACE(std::to_string(n) + " " + want.name);
            EXPECT_STREQ(row.name, want.name);
            EXPECT_EQ(row.required, want.required);
            // Compares all four places, the unused ones too: "_SetX" must read NUM, N, N, N.
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(row.types[i], DeclaredType(want, i)) << "argument " << i + 1;
            EXPECT_EQ(row.result, want.result);
            EXPECT_STREQ(row.extra, want.resultClass);
            EXPECT_NE(row.function, nullptr);
            // Asserted because the next line reads the text.
            ASSERT_NE(row.help, nullptr);
            EXPECT_EQ(std::strncmp(row.help, "Math.", 5), 0) << row.help;
        }
        EXPECT_EQ(descriptor.GetRow(count), nullptr);
        // The entry after the last row has no function; it is the end mark that belongs to the
        // table and must stay behind any new row.
        EXPECT_EQ(expected.table[count].function, nullptr);
    }
}

TEST_F(ValueTableTest, DescriptorsCarryTheFieldListsAndFactoriesAndAreShared)
{
    struct CASE {
        NATIVE_FUNCTION& (*descriptor)();
        const char* name;
        uint32_t fields;
    };
    // In registration order, which is not the order of ExpectedTables: here the matrix comes
    // third. The comparison by position below depends on it.
    const CASE cases[] = {{Point3Descriptor, "Point3", 3},
                          {Point2Descriptor, "Point2", 2},
                          {Matrix3x4Descriptor, "Matrix3x4", 12},
                          {QuaternionDescriptor, "Quaternion", 4},
                          {PlaneDescriptor, "Plane", 4}};
    NATIVE_FUNCTION_ARRAY registered;
    AppendValueClassDescriptors(registered);
    // Asserted before the loop indexes the five entries.
    ASSERT_EQ(registered.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(c.name);
        NATIVE_FUNCTION& descriptor = c.descriptor();
        // Compares addresses: the list must hold the shared descriptor itself and not an equal
        // one.
        EXPECT_EQ(registered[i], &descriptor) << "registration order";
        EXPECT_STREQ(descriptor.name, c.name);
        EXPECT_EQ(descriptor.self, nullptr);
        EXPECT_EQ(descriptor.iterable, 0);
        EXPECT_TRUE(Manager().HasRoot(&descriptor));
        ASSERT_NE(descriptor.itemTypes, nullptr);
        for (uint32_t f = 0; f < c.fields; ++f) {
            EXPECT_EQ(descriptor.itemTypes[f].type, NUM) << "field " << f;
            EXPECT_STREQ(descriptor.itemTypes[f].className, "");
        }
        // The field list ends with an entry of type N, which for Point2 is entry 2.
        EXPECT_EQ(descriptor.itemTypes[c.fields].type, N);
        EXPECT_STREQ(descriptor.itemTypes[c.fields].className, "");
        // Registering through an object appends the same static descriptor.
        ASSERT_NE(descriptor.create, nullptr);
        const size_t slot = Hold(descriptor.create());
        ASSERT_NE(HeldObject(slot), nullptr);
        EXPECT_STREQ(HeldObject(slot)->GetClassName(), c.name);
        // Starts empty, so the size of 1 below is what this one object added.
        NATIVE_FUNCTION_ARRAY own;
        HeldObject(slot)->RegisterNatives(own);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0], &descriptor);
    }
}

TEST_F(ValueTableTest, RegistrationsMakeObjectsWithTheirInitialPayload)
{
    struct CASE {
        const char* registryName;
        const char* className;
        uint32_t size;
        std::vector<float> initial;
    };
    // Three unit rows and then the position row of zeros, in field order.
    std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The sizes grow by four bytes a float from Point2 to Quaternion. The matrix has 36 bytes for
    // 48 bytes of floats, so its floats lie outside the object. A new quaternion is all zeros, not
    // the identity, and a new plane has the normal (0, 0, 1).
    const CASE cases[] = {
        {"POINT_2", "Point2", 36, {0, 0}},
        {"POINT_3", "Point3", 40, {0, 0, 0}},
        {"QUATERNION", "Quaternion", 44, {0, 0, 0, 0}},
        {"PLANE", "Plane", 44, {0, 0, 1, 0}},
        {"MATRIX_3X4", "Matrix3x4", 36, identity},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.registryName);
        const CLASS_REGISTRATION* record = FindClassRegistration(c.registryName);
        // These three are asserted because the test calls through the record and both of its
        // functions.
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->create, nullptr);
        ASSERT_NE(record->construct, nullptr);
        const size_t slot = Hold(record->create());
        NATIVE_OBJECT* made = HeldObject(slot);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassRegistration(), record);
        EXPECT_STREQ(made->GetClassName(), c.className);
        EXPECT_EQ(made->GetSize(), c.size);
        EXPECT_EQ(made->GetFieldCount(), c.initial.size());
        EXPECT_EQ(Fields(*made), c.initial);
        // An object from the arena has the top bit of its high id clear. The one built in place
        // further down has all the bits set, so the two kinds can be told apart by id.
        EXPECT_EQ(made->GetIdHigh() & 0x80000000u, 0u) << "made in the arena";
        EXPECT_TRUE(made->IsA(c.className));
        EXPECT_FALSE(made->IsScripted());
        SCRIPT_VALUE out;
        EXPECT_FALSE(made->GetField(0, &out)) << "fields are written, never read";
        // Built in place in the caller's memory, with the same payload.
        alignas(16) unsigned char memory[256];
        // The buffer is larger than the largest size listed above and aligned to 16 bytes, so one
        // buffer serves all five classes.
        record->construct(memory);
        auto* built = reinterpret_cast<NATIVE_OBJECT*>(memory);
        EXPECT_STREQ(built->GetClassName(), c.className);
        EXPECT_EQ(Fields(*built), c.initial);
        EXPECT_EQ(built->GetIdHigh(), 0xFFFFFFFFu);
        // The memory is a local array, so the destructor is called by hand and nothing is freed.
        built->~NATIVE_OBJECT();
        record->construct(nullptr);  // does nothing
    }
}

TEST_F(ValueTableTest, TheFactoriesFailWhenTheArenaIsFull)
{
    // Held, so that no collection frees them.
    while (NATIVE_OBJECT* filler = NewHolderSized(Manager().GetFree() > 1024 ? 1024 : 16))
        Hold(filler);
    const char* const names[] = {"POINT_2", "POINT_3", "QUATERNION", "PLANE", "MATRIX_3X4"};
    for (const char* name : names)
        EXPECT_EQ(FindClassRegistration(name)->create(), nullptr) << name;
    // Taken once the arena is full. A New that fails must not leave a half-made object behind in
    // the count.
    const size_t before = Manager().GetObjectCount();
    EXPECT_EQ(POINT_3::New(qzsPoint3f(1, 2, 3)), nullptr);
    EXPECT_EQ(MATRIX_3X4::New(qzMatrix3x4Identity()), nullptr);
    EXPECT_EQ(Manager().GetObjectCount(), before);
}

// Field writes: numbers only, numbered as the fields, nothing else.
TEST_F(ValueTableTest, ObjectFieldsTakeNumbersByFieldNumber)
{
    const size_t plane = NewPlane(0, 0, 1, 0);
    const size_t matrix = NewMatrix(qzMatrix3x4Identity());
    SCRIPT_VALUE two, text;
    // An integer on purpose: the fields take integers as well as floats, and the matrix field
    // below becomes 2.0 from it.
    two.SetInteger(2);
    // The text "2" looks like a number, so its refusal shows that fields do not convert text. The
    // source string lasts only for this statement, and the value keeps a copy.
    text.SetStringCopy(std::make_unique<STRING>("2").get());
    // Writes 0.5, 1.5, 2.5 and 3.5, a different number for each field, so a write to the wrong
    // field shows.
    for (uint16_t f = 0; f < 4; ++f) {
        SCRIPT_VALUE v;
        v.SetFloat(float(f) + 0.5f);
        EXPECT_TRUE(At<PLANE>(plane).SetField(f, &v, &Main()));
    }
    EXPECT_EQ(Fields(At<PLANE>(plane)), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    // Field 4 is the first one past the end of a plane, as field 12 is for a matrix. The value
    // itself is acceptable, so only the number of the field can be the reason for the refusal.
    EXPECT_FALSE(At<PLANE>(plane).SetField(4, &two, &Main()));
    EXPECT_FALSE(At<PLANE>(plane).SetField(0, &text, &Main()));
    // Field 4 of a matrix is the y of row j.
    EXPECT_TRUE(At<MATRIX_3X4>(matrix).SetField(4, &two, &Main()));
    // The identity with its fifth float changed from 1 to 2.
    std::vector<float> expected = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Fields(At<MATRIX_3X4>(matrix)), expected);
    EXPECT_FALSE(At<MATRIX_3X4>(matrix).SetField(12, &two, &Main()));
    EXPECT_FALSE(At<MATRIX_3X4>(matrix).SetField(0, &text, &Main()));
    // Compared again after the two refusals, which must have written nothing.
    EXPECT_EQ(Fields(At<MATRIX_3X4>(matrix)), expected);
}

class ValueArgumentTest : public ValueTest {
public:
    // Picks a sample by class name; a name that is none of the first four gives a matrix. The
    // quaternion (0, 0, 0.6, 0.8) and the plane's normal have length 1, and the matrix has both a
    // rotation and a position.
    size_t Make(const char* className)
    {
        if (!std::strcmp(className, P2))
            return NewPoint2(0.5f, -1.0f);
        if (!std::strcmp(className, P3))
            return NewPoint3(0.5f, -1.0f, 2.0f);
        if (!std::strcmp(className, QU))
            return NewQuaternion(0.0f, 0.0f, 0.6f, 0.8f);
        if (!std::strcmp(className, PL))
            return NewPlane(0.0f, 0.0f, 1.0f, -2.0f);
        qzsMatrix3x4 m(1.0f);
        m.setRotationZ(0.25f);
        m.o().set(1.0f, 2.0f, 3.0f);
        return NewMatrix(m);
    }
    // An object that is none of the value classes, and one of another
    // value class than the one wanted.
    size_t Stranger() { return Hold(CreateVector()); }
    // Answers a Point3, or a Point2 when a Point3 is wanted. It never answers a matrix, which
    // matters for "*" of Point3: a matrix is accepted there and would not count as wrong.
    size_t OtherValueClass(const char* wanted) { return Make(std::strcmp(wanted, P3) ? P3 : P2); }
};

// For every row of every table: the declared arguments succeed; each
// argument replaced by a wrong type, an object of another class, or left
// out, makes the native fail with the object and the result unchanged.
TEST_F(ValueArgumentTest, EveryRowChecksEveryArgumentBeforeChangingAnything)
{
    // Counts the calls with wrong arguments, so that the test cannot pass by running through empty
    // tables.
    int checked = 0;
    for (const EXPECTED_TABLE& expected : ExpectedTables()) {
        for (const EXPECTED_ROW& row : expected.rows) {
            SCOPED_TRACE(std::string(expected.className) + " " + row.name);
            // Each row starts with no held objects, so the samples of earlier rows can be
            // collected and do not pile up in the arena.
            DropHeld();
            const size_t self = Make(expected.className);
            std::vector<ARG> good;
            for (uint32_t i = 0; i < row.required; ++i) {
                const uint32_t type = DeclaredType(row, i);
                // Every number is 1, and every object argument is a new sample of the class its
                // row names.
                good.push_back(type == NUM ? ARG::Float(1.0f) : ARG::Held(Make(row.classes[i])));
            }
            // An index argument must also be in range: 1 is.
            std::vector<std::vector<ARG>> wrong;
            // Builds the wrong calls by changing one argument at a time and keeping the others
            // good, so a failure can only come from that argument. A number gives 6 calls and an
            // object 8, so "_SetRow" gives 6 + 8 = 14.
            for (uint32_t i = 0; i < row.required; ++i) {
                const uint32_t type = DeclaredType(row, i);
                std::vector<ARG> kinds = {ARG::Text(), ARG::Nil(), ARG::Boolean(), ARG{ARG::NONE}};
                // The kinds that are wrong depend on the declared type: an object where a number
                // belongs, or a number, an object outside the value classes and one of another
                // value class where an object belongs.
                if (type == NUM)
                    kinds.push_back(ARG::Held(Make(P3)));
                else {
                    kinds.push_back(ARG::Float(1.0f));
                    kinds.push_back(ARG::Held(Stranger()));
                    kinds.push_back(ARG::Held(OtherValueClass(row.classes[i])));
                }
                for (const ARG& bad : kinds) {
                    std::vector<ARG> arguments = good;
                    arguments[i] = bad;
                    wrong.push_back(arguments);
                }
                // Left out: the call passes the arguments before it only.
                wrong.push_back(std::vector<ARG>(good.begin(), good.begin() + i));
            }
            for (const std::vector<ARG>& arguments : wrong) {
                // Read anew before each call, so each call is compared with the state just before
                // it.
                const std::vector<float> before = Fields(*HeldObject(self));
                Result().Clear();
                // A mark that no native would leave by chance: finding 77 again shows that the
                // failed call neither set nor cleared the result.
                Result().SetInteger(77);
                EXPECT_FALSE(Call(expected.descriptor(), row.name, self, arguments));
                EXPECT_EQ(Fields(*HeldObject(self)), before);
                EXPECT_TRUE(Result().IsInteger() && Result().GetInteger() == 77) << "result untouched";
                ++checked;
            }
            // A self of another class (the machine checks names only).
            EXPECT_FALSE(Call(expected.descriptor(), row.name, OtherValueClass(expected.className), good));
            // Removes the mark, so a native without a result must leave TYPE_NONE and not the old
            // 77.
            Result().Clear();
            // Runs last and on the same object, which shows that the good arguments are accepted
            // and that the earlier failures came from the one changed argument.
            ASSERT_TRUE(Call(expected.descriptor(), row.name, self, good));
            if (row.result == N)
                EXPECT_EQ(Result().type, TYPE_NONE);
            else
                EXPECT_EQ(Result().type, int8_t(row.result));
            if (row.result == OBJ) {
                // Asserted because the class name is read through the pointer.
                ASSERT_NE(Result().GetObject(), nullptr);
                EXPECT_STREQ(Result().GetObject()->GetClassName(), row.resultClass);
            }
        }
    }
    // The tables as listed make 706 wrong calls, so the bound leaves room for changes and still
    // catches a loop that skips most rows.
    EXPECT_GT(checked, 400);
}

// "*" of Point3 takes a Matrix3x4 as well; no other class.
TEST_F(ValueArgumentTest, Point3TimesTakesAPoint3OrAMatrix3x4)
{
    // One point serves all the calls. "*" gives its result as a new object and the refused calls
    // change nothing, so the order does not matter.
    const size_t p = Make(P3);
    EXPECT_TRUE(Call(Point3Descriptor(), "*", p, {ARG::Held(Make(MX))}));
    EXPECT_TRUE(Call(Point3Descriptor(), "*", p, {ARG::Held(Make(P3))}));
    for (const char* other : {P2, QU, PL})
        EXPECT_FALSE(Call(Point3Descriptor(), "*", p, {ARG::Held(Make(other))})) << other;
    // "*=" stores into the point itself and takes a Point3 only, unlike "*".
    EXPECT_FALSE(Call(Point3Descriptor(), "*=", p, {ARG::Held(Make(MX))}));
}

// Matrix rows and columns are 0 to 3; any other index, integer or float,
// fails with a message naming the native, and nothing is read or written.
TEST_F(ValueArgumentTest, MatrixIndicesOutsideZeroToThreeFailWithAMessage)
{
    const size_t m = Make(MX);
    const size_t p = Make(P3);
    const std::vector<float> before = Fields(At<MATRIX_3X4>(m));
    struct CASE {
        // The index as the script would pass it, an integer or a float.
        ARG index;
        // The index as the message must show it, after the conversion to an integer.
        const char* shown;
    };
    // Floats lose their fraction before the check, so 4.5 is reported as 4 and -1.5 as -1. 1e30 is
    // far beyond an int32_t and must be held at the largest one, 2147483647, since a plain
    // conversion of it is undefined in C++.
    const CASE cases[] = {{ARG::Int(4), "4"}, {ARG::Int(-1), "-1"}, {ARG::Float(4.5f), "4"},
                          {ARG::Float(-1.5f), "-1"}, {ARG::Int(0x7FFFFFFF), "2147483647"}, {ARG::Float(1e30f), "2147483647"}};
    for (const char* row : {"_SetRow", "_SetColumn", "_GetRow", "_GetColumn"}) {
        for (const CASE& c : cases) {
            // Emptied for each call, so the count of 1 below belongs to this call alone.
            messages.clear();
            std::vector<ARG> arguments = {c.index};
            // Character 1 follows the underscore: 'S' marks the two natives that set and so need a
            // point as second argument. Without it they would fail for the missing argument and
            // not for the index.
            if (row[1] == 'S')
                arguments.push_back(ARG::Held(p));
            EXPECT_FALSE(Call(Matrix3x4Descriptor(), row, m, arguments)) << row << " " << c.shown;
            // Asserted because the next line reads the first message.
            ASSERT_EQ(messages.size(), 1u) << row;
            EXPECT_EQ(messages[0], std::string(row) + " : index " + c.shown +
                                       " is not a row or column of a matrix (0 to 3)\n");
        }
    }
    EXPECT_EQ(Fields(At<MATRIX_3X4>(m)), before);
    // -0.5 and 3.9 truncate toward zero to 0 and 3.
    messages.clear();
    // -0.5 is below zero and still valid, because it is cut to 0 before the range is checked.
    EXPECT_TRUE(Call(Matrix3x4Descriptor(), "_GetRow", m, {ARG::Float(-0.5f)}));
    EXPECT_TRUE(Call(Matrix3x4Descriptor(), "_GetColumn", m, {ARG::Float(3.9f)}));
    EXPECT_TRUE(messages.empty());
}

// Counts in scripts: a call with fewer arguments than its row requires
// does not compile; the declared count runs.
TEST_F(ValueTableTest, ScriptsPassExactlyTheRequiredArguments)
{
    EXPECT_EQ(Run("set p new Point3\np._SetXYZ 1 2 3\n_Print p._GetZ"), "3.000000\n");
    const std::string tooFew = Run("set p new Point3\np._SetXYZ 1 2");
    // The report's wording is left open; the three line ends in a row are what the test looks for
    // as the sign of a report.
    EXPECT_NE(tooFew.find("\n\n\n"), std::string::npos) << tooFew;
    const std::string wrongType = Run("set p new Point3\np._SetX \"a\"");
    // Here the count is right and the type is wrong, and the report must name the native.
    EXPECT_NE(wrongType.find("_SetX"), std::string::npos) << wrongType;
}

} // namespace
