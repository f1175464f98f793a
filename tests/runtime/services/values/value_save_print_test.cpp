// Printing, saving and loading of the value classes: the described forms
// and the printed object values; each class's save record byte for byte,
// inside object-graph saves and on its own, "Plane" included; round trips
// that give new objects with the same floats (shared objects once); damaged
// records refused with the object unchanged; and the same seen from
// scripts: initialisers, operators, printing and "_SaveData"/"_LoadData".
// The stress build runs every case with a collection on every allocation.
#include <cstring>
#include <regex>

#include "engine/Halvek.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/services/values/value_fixture.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Bytes as a save writes them (every value little-endian).
struct BYTES {
    // Grows only at its end, and each method returns the object itself, so one chained expression
    // spells out a save in the order in which its bytes must lie.
    std::vector<uint8_t> data;
    BYTES& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    // Shifts the value instead of copying its memory, so the expected bytes do not depend on the
    // machine's byte order: 0x01020304 gives 04 03 02 01.
    BYTES& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    BYTES& F32(float v)
    {
        uint32_t bits;
        // Copies the bits, because reading a float through an integer pointer is undefined in C++.
        // 1.5f has the bits 0x3FC00000 and so ends up as 00 00 C0 3F.
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // A tag's characters reversed: 'END_' is "_DNE".
    BYTES& Tag(const char (&t)[5])
    {
        // Starts at 3 because t[4] is the terminating zero. The parameter is a reference to an
        // array of five, so a literal of another length does not compile.
        for (int i = 3; i >= 0; --i)
            data.push_back(uint8_t(t[i]));
        return *this;
    }
    BYTES& Text(const char* t)
    {
        // The extra 1 takes the terminating zero along, so "PLANE" adds six bytes.
        data.insert(data.end(), t, t + std::strlen(t) + 1);
        return *this;
    }
    BYTES& Floats(const std::vector<float>& floats)
    {
        for (float f : floats)
            F32(f);
        return *this;
    }
};

// Saves the object's record alone, with a null list of saved objects, so no header and no class
// name stand before it. A failed save is reported but the bytes written so far are still returned,
// and the caller's comparison then fails as well.
std::vector<uint8_t> SaveRecord(NATIVE_OBJECT& object)
{
    IO_MEM io;
    EXPECT_TRUE(object.Save(io, nullptr));
    return Bytes(io);
}

// The bytes of a value saved as the first thing of a new save.
std::vector<uint8_t> SaveValue(const SCRIPT_VALUE& value)
{
    // The list is new on each call, so no object counts as saved already and an object value is
    // written in its full form with its header.
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(value.Save(io, &saved));
    return Bytes(io);
}

// Answers only whether the load succeeded, so callers must assert it before they look into the
// value.
bool LoadValue(const std::vector<uint8_t>& bytes, FIRST_REFERENCE_DATA& out, VM_THREAD& thread)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    return out.value.Load(in, &thread);
}

using ValueSaveTest = ValueTest;

// The name serves twice: it finds the class registration that makes the object, and it is the text
// an object-graph save writes before the record.
struct RECORD_CASE {
    const char* registryName;
    std::vector<float> floats;
};

// The numbers within a case all differ, so two swapped fields cannot go unseen. The order matters
// too: the list test takes entry 1 as its shared point.
std::vector<RECORD_CASE> RecordCases()
{
    return {
        {"POINT_2", {1.5f, -2.25f}},
        {"POINT_3", {1.0f, 2.0f, -3.5f}},
        {"QUATERNION", {0.1f, 0.2f, 0.3f, 0.9f}},
        {"PLANE", {0.0f, 0.6f, 0.8f, -12.5f}},
        {"MATRIX_3X4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
}

class ValueRecordTest : public ValueTest {
protected:
    // Makes the object with its registered factory and fills it field by field through SetField,
    // so the tests need no code for each class. It answers a slot, not a pointer, and looks the
    // object up again for each field, since a collection may move it.
    size_t Make(const RECORD_CASE& c)
    {
        const size_t slot = Hold(FindClassRegistration(c.registryName)->create());
        for (uint16_t f = 0; f < c.floats.size(); ++f) {
            SCRIPT_VALUE v;
            v.SetFloat(c.floats[f]);
            EXPECT_TRUE(HeldObject(slot)->SetField(f, &v, &Main())) << c.registryName << " field " << f;
        }
        return slot;
    }
    // Builds the expected record by hand, not with the classes' own Save. A matrix has tags around
    // its floats, 4 + 48 + 4 = 56 bytes; the other classes have bare floats, so a Point2 is 8
    // bytes.
    static BYTES Record(const RECORD_CASE& c)
    {
        BYTES b;
        // The chain fills b first, and the comma then makes b the returned value.
        if (std::strcmp(c.registryName, "MATRIX_3X4") == 0)
            return b.Tag("DAT_").Floats(c.floats).Tag("END_"), b;
        return b.Floats(c.floats), b;
    }
};

TEST_F(ValueRecordTest, EachClassWritesItsFloatsInFieldOrder)
{
    for (const RECORD_CASE& c : RecordCases()) {
        SCOPED_TRACE(c.registryName);
        const size_t slot = Make(c);
        // Checks the fields before the bytes, so a mistake in filling the object is not taken for
        // one in saving it.
        EXPECT_EQ(Fields(*HeldObject(slot)), c.floats);
        EXPECT_EQ(SaveRecord(*HeldObject(slot)), Record(c).data);
    }
}

// Inside an object-graph save: header, full form with the registry name,
// the record, 'END_'; loaded back as a new object with the same floats.
TEST_F(ValueRecordTest, ObjectGraphSavesRoundTripEveryClass)
{
    for (const RECORD_CASE& c : RecordCases()) {
        SCOPED_TRACE(c.registryName);
        DropHeld();
        const size_t slot = Make(c);
        FIRST_REFERENCE_DATA value;
        value.value.SetObject(HeldObject(slot));
        // This pointer serves only to build the expected bytes and is not used after the save,
        // when the object may have moved.
        NATIVE_OBJECT* object = HeldObject(slot);
        BYTES expected;
        // The next id is written as two halves, the high one first, though each half is
        // little-endian: id 5 gives 00 00 00 00 05 00 00 00. The counters are read here, before
        // the save, so saving must not advance them.
        expected.U8(TYPE_OBJECT).Tag("MMAL").U32(uint32_t(Manager().GetNextId() >> 32)).U32(uint32_t(Manager().GetNextId()));
        expected.Tag("PIAL").U32(GetNextProcessNumber());
        expected.Tag("O_DA").U32(object->GetIdHigh()).U32(object->GetIdLow()).Text(c.registryName);
        // A matrix record brings its own 'END_', so in its save two of them follow each other: one
        // closes the record, one the object.
        const std::vector<uint8_t> record = Record(c).data;
        expected.data.insert(expected.data.end(), record.begin(), record.end());
        expected.Tag("END_");
        const std::vector<uint8_t> bytes = SaveValue(value.value);
        EXPECT_EQ(bytes, expected.data);

        FIRST_REFERENCE_DATA loaded;
        ASSERT_TRUE(LoadValue(bytes, loaded, Main()));
        ASSERT_EQ(loaded.value.type, TYPE_OBJECT);
        NATIVE_OBJECT* copy = loaded.value.GetObject();
        // The original is still held by value at this point, so a different address does prove a
        // second object.
        EXPECT_NE(copy, value.value.GetObject());
        EXPECT_EQ(copy->GetClassRegistration(), FindClassRegistration(c.registryName));
        EXPECT_EQ(Fields(*copy), c.floats);
    }
}

// A list of one of each, with the Point3 twice: every class comes back and
// the shared point is one new object.
TEST_F(ValueRecordTest, AListOfValuesComesBackWithItsSharing)
{
    FIRST_REFERENCE_DATA list;
    list.value.Reset(TYPE_LIST);
    for (const RECORD_CASE& c : RecordCases()) {
        SCRIPT_VALUE item;
        item.SetObject(HeldObject(Make(c)));
        list.value.GetList()->AddLast(item);
    }
    // A second value for the same object, not a copy of the point. Entry 1 is the POINT_3 of
    // RecordCases.
    SCRIPT_VALUE again;
    again.Assign(list.value.GetList()->At(1));
    list.value.GetList()->AddLast(again);
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(LoadValue(SaveValue(list.value), loaded, Main()));
    ASSERT_EQ(loaded.value.type, TYPE_LIST);
    LIST& items = *loaded.value.GetList();
    // Five classes and the repeated point.
    ASSERT_EQ(items.Count(), 6u);
    const std::vector<RECORD_CASE> cases = RecordCases();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Fields(*items.At(uint32_t(i)).GetObject()), cases[i].floats) << cases[i].registryName;
    // Compares addresses, since two separate points with equal floats would pass a comparison of
    // fields.
    EXPECT_EQ(items.At(5).GetObject(), items.At(1).GetObject());
}

// Every shortened record fails and leaves the object as it was; a matrix
// record reads tags to 'END_' (the last 'DAT_' counts) and refuses any
// other tag.
TEST_F(ValueRecordTest, DamagedRecordsAreRefusedWithTheObjectUnchanged)
{
    for (const RECORD_CASE& c : RecordCases()) {
        SCOPED_TRACE(c.registryName);
        DropHeld();
        const std::vector<uint8_t> record = Record(c).data;
        const size_t target = Hold(FindClassRegistration(c.registryName)->create());
        const std::vector<float> initial = Fields(*HeldObject(target));
        // Cuts at every length from nothing to one byte short. A Point2 cut at 4 still holds a
        // whole x, which must not reach the object; a matrix cut at 52 has all its floats and
        // lacks only 'END_'.
        for (size_t cut = 0; cut < record.size(); ++cut) {
            IO_MEM_EXTERNAL in(record.data(), uint32_t(cut), false);
            EXPECT_EQ(HeldObject(target)->Load(in, &Main()), nullptr) << "cut at " << cut;
            EXPECT_EQ(Fields(*HeldObject(target)), initial) << "cut at " << cut;
        }
        // The same object, after all those refusals, must still take the whole record. Load
        // answers the object on success and null on refusal.
        IO_MEM_EXTERNAL whole(record.data(), uint32_t(record.size()), false);
        EXPECT_EQ(HeldObject(target)->Load(whole, &Main()), HeldObject(target));
        EXPECT_EQ(Fields(*HeldObject(target)), c.floats);
    }
    const size_t m = Hold(MATRIX_3X4::Create());
    std::vector<float> first(12, 1.0f), second(12, 2.0f);
    BYTES twice;
    // Ones, then twos: the matrix must end with the twos.
    twice.Tag("DAT_").Floats(first).Tag("DAT_").Floats(second).Tag("END_");
    IO_MEM_EXTERNAL in(twice.data.data(), uint32_t(twice.data.size()), false);
    EXPECT_NE(HeldObject(m)->Load(in, &Main()), nullptr);
    EXPECT_EQ(Fields(*HeldObject(m)), second);
    BYTES empty;
    empty.Tag("END_");
    IO_MEM_EXTERNAL none(empty.data.data(), uint32_t(empty.data.size()), false);
    EXPECT_NE(HeldObject(m)->Load(none, &Main()), nullptr) << "no data: the matrix stays";
    EXPECT_EQ(Fields(*HeldObject(m)), second);
    // Each wrong tag follows a complete block of ones, while the matrix still holds twos. Finding
    // the twos afterwards shows that floats already read are not stored when a later tag is
    // refused.
    for (const char* tag : {"DATA", "END ", "O_DA"}) {
        BYTES wrong;
        wrong.Tag("DAT_").Floats(first);
        char t[5];
        // Tag takes an array of five characters and the loop variable is only a pointer, so the
        // text is copied with its terminating zero.
        std::memcpy(t, tag, 5);
        wrong.Tag(reinterpret_cast<const char(&)[5]>(t)).Tag("END_");
        IO_MEM_EXTERNAL bad(wrong.data.data(), uint32_t(wrong.data.size()), false);
        EXPECT_EQ(HeldObject(m)->Load(bad, &Main()), nullptr) << tag;
        EXPECT_EQ(Fields(*HeldObject(m)), second) << tag;
    }
}

// A Matrix3x4 over a node's user matrix writes through to it, holds the
// node, saves its values and loads back as a matrix of its own.
TEST_F(ValueRecordTest, ABorrowingMatrixChangesItsOwnersMatrixAndSavesItsValues)
{
    CaptureLog log;
    ASSERT_EQ(qzInitSDK(&log), qzOK);
    // Static storage outlives the node that points to it. It also keeps its values if the test
    // runs again in the same process, hence the setIdentity.
    static qzsMatrix3x4 owner(1.0f);
    owner.setIdentity();
    qztPtr<qzcNode> node(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    EXPECT_EQ(MATRIX_3X4::CreateBorrowing(nullptr), nullptr);
    EXPECT_EQ(MATRIX_3X4::CreateBorrowing(node), nullptr);  // no user matrix yet
    node->SetUserTM(&owner);
    // Taken with only the test's own use of the node, so the one added below belongs to the
    // borrowing matrix.
    const int32_t before = node->GetCount();
    const size_t borrowing = Hold(MATRIX_3X4::CreateBorrowing(node));
    EXPECT_EQ(node->GetCount(), before + 1);
    ASSERT_TRUE(At<MATRIX_3X4>(borrowing).IsBorrowing());
    ASSERT_TRUE(Call(Matrix3x4Descriptor(), "_SetPosition", borrowing, {ARG::Held(NewPoint3(4, 5, 6))}));
    EXPECT_EQ(owner.o(), qzsPoint3f(4, 5, 6));
    // The other direction: a change made directly in the owner shows through the object, so the
    // object keeps no copy of the floats.
    owner.m[0][0] = 3.0f;
    EXPECT_EQ(At<MATRIX_3X4>(borrowing).Matrix().m[0][0], 3.0f);

    FIRST_REFERENCE_DATA value;
    value.value.SetObject(HeldObject(borrowing));
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(LoadValue(SaveValue(value.value), loaded, Main()));
    auto* copy = static_cast<MATRIX_3X4*>(loaded.value.GetObject());
    EXPECT_FALSE(copy->IsBorrowing());
    EXPECT_EQ(Fields(*copy), Fields(At<MATRIX_3X4>(borrowing)));
    // Writes 9 to the loaded matrix; the owner must keep its 3, which shows that the two share no
    // memory.
    copy->Matrix().m[0][0] = 9.0f;
    EXPECT_EQ(owner.m[0][0], 3.0f);
    node->SetUserTM(nullptr);
    // The value holds the node: the engine goes only after the values.
    value.value.Clear();
    // Clearing the values and slots only makes the matrices unreachable. The collection then
    // destroys them, and only that gives the node's reference back.
    loaded.value.Clear();
    DropHeld();
    GetMemoryManager()->Collect();
    EXPECT_EQ(node->GetCount(), before);
    // Lets the node go while the engine still runs; otherwise the pointer's destructor would do it
    // at the end of the test, after qzReleaseSDK.
    node = nullptr;
    qzReleaseSDK();
}

TEST_F(ValueSaveTest, DescribedFormsListTheFields)
{
    struct CASE {
        size_t slot;
        const char* expected;
    };
    // Slots are kept because making a later object may move an earlier one. The fractions are
    // exact in binary, so the six printed decimals are not a matter of rounding.
    const CASE cases[] = {
        {NewPoint2(1.5f, -2.0f), "x NUMERIC 1.500000 y NUMERIC -2.000000"},
        {NewPoint3(1, 2, 3), "x NUMERIC 1.000000 y NUMERIC 2.000000 z NUMERIC 3.000000"},
        {NewQuaternion(0, 0.25f, 0, 1), "x NUMERIC 0.000000 y NUMERIC 0.250000 z NUMERIC 0.000000 w NUMERIC 1.000000"},
        {NewPlane(0, 0, 1, -7.125f), "x NUMERIC 0.000000 y NUMERIC 0.000000 z NUMERIC 1.000000 d NUMERIC -7.125000"},
    };
    for (const CASE& c : cases) {
        STRING out;
        HeldObject(c.slot)->Describe(out);
        EXPECT_EQ(Utf8(out), c.expected);
    }
    qzsMatrix3x4 m(1.0f);
    m.o().set(10.0f, -20.5f, 0.125f);
    STRING out;
    HeldObject(NewMatrix(m))->Describe(out);
    // Each "\x01" is a literal of its own, because a hexadecimal escape takes in every hex digit
    // that follows: "\x011" would be the single character 0x11.
    EXPECT_EQ(Utf8(out),
              "Row0 Point3 \x01" "1.000000, 0.000000, 0.000000 \x01"
              "Row1 Point3 \x01" "0.000000, 1.000000, 0.000000 \x01"
              "Row2 Point3 \x01" "0.000000, 0.000000, 1.000000 \x01"
              "Row3 Point3 \x01" "10.000000, -20.500000, 0.125000 \x01");
}

// From scripts: objects made by "new" and by initialisers, the operators
// of the tables between typed variables, the printed forms, equality.
TEST_F(ValueSaveTest, ScriptsComputePrintAndCompareValues)
{
    struct CASE {
        const char* name;
        const char* source;
        const char* expected;
    };
    // Some results worked out: in "in_place", a becomes (2, 3, 4) and its cross product with (1,
    // 1, 1) is (-1, 2, -1); in "chained", (0, 1, 2) . (1, 1, 1) is 3; in "through_matrix", a turn
    // of 90 degrees about z takes (1, 1, 1) to (-1, 1, 1).
    const CASE cases[] = {
        {"new_point_is_zero", "set p new Point3\n_Print p._GetX\n_Print p._Length", "0.000000\n0.000000\n"},
        {"initialiser_fields", "set p using Point3 [1 2 3]\n_Print p._GetX\n_Print p._GetY\n_Print p._GetZ",
         "1.000000\n2.000000\n3.000000\n"},
        {"plane_initialiser", "set p using Plane [0 0 1 -5]\n_Print p._GetD", "-5.000000\n"},
        {"matrix_initialiser", "set m using Matrix3x4 [1 0 0 0 1 0 0 0 1 7 8 9]\nset o m._GetPosition\n_Print o._GetY",
         "8.000000\n"},
        {"sum", "set a using Point3 [1 2 3]\nset b using Point3 [10 20 30]\nset c a + b\n_Print c._GetZ", "33.000000\n"},
        {"cross", "set a using Point3 [1 0 0]\nset b using Point3 [0 1 0]\nset c a * b\n_Print c._GetZ", "1.000000\n"},
        {"dot", "set a using Point3 [1 2 3]\nset b using Point3 [4 5 6]\n_Print a . b", "32.000000\n"},
        {"equal", "set a using Point3 [1 2 3]\nset b using Point3 [1 2 3]\n_Print a = b\nb._SetZ 4\n_Print a = b",
         "true\nfalse\n"},
        {"through_matrix", "set p using Point3 [1 1 1]\nset m new Matrix3x4\nm._SetRotationZ 90\nset q p * m\n_Print q._GetX",
         "-1.000000\n"},
        {"chained", "set a using Point3 [1 2 3]\nset b using Point3 [1 1 1]\nset c a - b\n_Print c . b", "3.000000\n"},
        {"in_place", "set a using Point3 [1 2 3]\nset b using Point3 [1 1 1]\na += b\na *= b\n_Print a._GetX\n_Print a._GetY",
         "-1.000000\n2.000000\n"},
        {"quaternion_half_turn", "set q new Quaternion\nset z using Point3 [0 0 1]\nq._SetFromVectorRotation z 180\n_Print q._GetZ",
         "1.000000\n"},
        {"wrong_class_fails", "set p new Point3\nset q new Point2\np._Set q\n_Print 1", "_Set"},
    };
    for (const CASE& c : cases) {
        const std::string printed = Run(c.source);
        // This case ends in an error report, of which only the native's name is required; every
        // other case must match its whole output.
        if (std::strcmp(c.name, "wrong_class_fails") == 0)
            EXPECT_NE(printed.find(c.expected), std::string::npos) << c.name << ": " << printed;
        else
            EXPECT_EQ(printed, c.expected) << c.name;
    }
    // An object value prints as class, id, address and size.
    const std::string printed = Run("_Print new Quaternion\n_Print new Matrix3x4");
    // Ids and addresses change from run to run and an address may print as negative, so only their
    // shape is checked. The sizes are fixed, and the pattern must cover the whole output.
    EXPECT_TRUE(std::regex_match(printed, std::regex("Quaternion:[0-9]+-[0-9]+@-?[0-9]+ Size:44\n"
                                                     "Matrix3x4:[0-9]+-[0-9]+@-?[0-9]+ Size:36\n")))
        << printed;
}

// "_SaveData" and "_LoadData" keep every value class in a file.
TEST_F(ValueSaveTest, ScriptsKeepValuesInSavedData)
{
    TempDir dir;
    const std::string file = dir.File("values.sav");
    // Items 0 and 1 are the same point p, so the other classes start at item 2. Changing p after
    // the load makes p = a turn from true to false, which shows that the loaded point is a
    // separate object.
    const std::string source =
        "set p using Point3 [1 2 3]\n"
        "set l [ p p ( using Point2 [4 5] ) ( using Quaternion [0 0 0.6 0.8] ) ( using Plane [0 1 0 -2] ) "
        "( using Matrix3x4 [1 0 0 0 1 0 0 0 1 7 8 9] ) ]\n"
        "_Print _SaveData \"" + file + "\" l\n"
        "set r _LoadData \"" + file + "\"\n"
        "set a using Point3 item 0 r\n"
        "_Print p = a\n"
        "p._SetX 5\n"
        "_Print p = a\n"
        "_Print a._GetZ\n"
        "set s using Point2 item 2 r\n"
        "_Print s._GetY\n"
        "set q using Quaternion item 3 r\n"
        "_Print q._GetW\n"
        "set k using Plane item 4 r\n"
        "_Print k._GetD\n"
        "set m using Matrix3x4 item 5 r\n"
        "set o m._GetPosition\n"
        "_Print o._GetZ\n";
    // The first "true" is the answer of "_SaveData"; the second is the comparison before p
    // changes.
    EXPECT_EQ(Run(source),
              "true\n"
              "true\n"
              "false\n"
              "3.000000\n"
              "5.000000\n"
              "0.800000\n"
              "-2.000000\n"
              "9.000000\n");
    // The list held one object twice: so does the loaded list.
    EXPECT_EQ(Run("set r _LoadData \"" + file + "\"\nset a using Point3 item 0 r\nset b using Point3 item 1 r\n"
                  "a._SetX 42\n_Print b._GetX\n"),
              "42.000000\n");
}

} // namespace
