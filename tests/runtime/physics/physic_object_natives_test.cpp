// "PhysicObject" from scripts: the five natives on a handle with a built-in
// body and on one without; also built with a collection on every
// allocation. The probe "_Body n" answers the test's handle n.
#include <memory>
#include <vector>

#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/physics/physic_object_zant.h"
#include "tests/runtime/script/front/compiler_fixture.h"

// Runs short scripts against handles and then reads the C++ body directly to see what the natives
// did. The fixture builds one body and two handles, and Run compiles a source, attaches the native
// tables, prepares the program and executes it. A script's "_Body n" call reaches ProbeBody, which
// finds the running fixture through g_current and returns handle n. The body lives for the whole
// test, so a value set by one Run is still there in the next, while the program and its output are
// replaced.
class PhysicObjectNativesTest;

namespace {

// The probe is a plain function in a static table, with no way to be handed the fixture. Set
// between SetUp and TearDown, null outside them.
PhysicObjectNativesTest* g_current = nullptr;

bool ProbeBody(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*);

constexpr uint32_t N = TYPE_NONE;
const NATIVE_ROW kProbeRows[] = {
    {"_Body", 1, {TYPE_NUMERIC, N, N, N}, TYPE_OBJECT, ProbeBody, "Test.", "PhysicObject"},
    NATIVE_ROW_END,
};

} // namespace

class PhysicObjectNativesTest : public CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        g_current = this;
        m_probe = std::make_unique<NATIVE_FUNCTION>(kProbeRows, nullptr, "Probe", nullptr, 0);
        // The probe's rows are called on an object of its own.
        m_probe->self = NewInArena<HOLDER>();
        // Handle 0 has a body turned 90 degrees about z at (10, 20, 30);
        // handle 1 has none.
        body = std::make_unique<PHYSIC_OBJECT_ZANT>(nullptr);
        const qzsPoint3f position(10.0f, 20.0f, 30.0f);
        body->SetPosition(&position);
        body->SetRotation(0.0f, 0.0f, 90.0f);
        Hold(body.get());
        Hold(nullptr);
    }
    // The program's list holds a bare pointer to m_probe, so it is emptied before the probe is
    // destroyed. The handles and the probe go before the base fixture is torn down. The program is
    // null when the last source did not compile.
    void TearDown() override
    {
        if (program)
            program->natives.clear();
        handles.clear();
        m_probe.reset();
        CompilerTest::TearDown();
        g_current = nullptr;
    }

    // The position in handles is the number a script gives to "_Body", so the order of the Hold
    // calls in SetUp decides which handle is 0 and which is 1.
    void Hold(PHYSIC_OBJECT* withBody)
    {
        PHYSIC_OBJECT_WRAPPER* handle = PHYSIC_OBJECT_WRAPPER::Create();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->GetBody(), nullptr);
        handle->SetBody(withBody);
        // Allocated one by one, so that a reference keeps its address when the vector grows.
        auto held = std::make_unique<FIRST_REFERENCE_DATA>();
        held->value.SetObject(handle);
        handles.push_back(std::move(held));
    }

    // False stands for a failure to compile, to prepare or to run alike; an EXPECT_FALSE on it
    // does not tell which.
    bool Run(const std::string& source)
    {
        if (program)
            program->natives.clear();
        output.clear();
        program = Make(source);
        if (!program)
            return false;
        // Both tables must be in the list before Prepare. The pointers are borrowed: the fixture
        // keeps ownership of the probe.
        program->natives.push_back(&PhysicObjectDescriptor());
        program->natives.push_back(m_probe.get());
        return program->Prepare() && program->Run(&Main());
    }

public:
    // The handles point to this body without owning it. Public, as is handles, because ProbeBody
    // and the tests read them from outside the fixture.
    std::unique_ptr<PHYSIC_OBJECT_ZANT> body;
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> handles;

private:
    std::unique_ptr<NATIVE_FUNCTION> m_probe;
};

namespace {

bool ProbeBody(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    int32_t index;
    // With two handles, 0 and 1 are accepted; -1, 2 or a value that is not a number makes the
    // native fail, and the script with it.
    if (!GetNumberArgument(arguments[0], index) || index < 0 || size_t(index) >= g_current->handles.size())
        return false;
    thread->result.Clear();
    thread->result.SetObject(g_current->handles[size_t(index)]->value.GetObject());
    return true;
}

} // namespace

TEST_F(PhysicObjectNativesTest, SetMassTakesNumbersOnly)
{
    ASSERT_TRUE(Run("set b _Body 0\nb._SetMass 3\n")) << output;
    EXPECT_EQ(body->GetMass(), 3.0f);
    ASSERT_TRUE(Run("set b _Body 0\nb._SetMass 2.5\n")) << output;
    EXPECT_EQ(body->GetMass(), 2.5f);
    // The string stops the script, and the mass stays at the 2.5 of the run before.
    EXPECT_FALSE(Run("set b _Body 0\nb._SetMass \"heavy\"\n"));
    EXPECT_EQ(body->GetMass(), 2.5f);
}

// The body's quarter turn takes (x, y, z) to (-y, x, z) before the position is added, so (0, 2,
// 1.5) becomes (-2, 0, 1.5) and then (8, 20, 31.5).
TEST_F(PhysicObjectNativesTest, GetDirectionTurnsAPointIntoWorldSpace)
{
    ASSERT_TRUE(Run("set b _Body 0\nset d b._GetDirection [1 0 0]\n"
                    "_Print count d\n_Print item 0 d\n_Print item 1 d\n_Print item 2 d\n"
                    "set w b._GetDirection [0 2 1.5]\n_Print item 0 w\n_Print item 2 w\n"))
        << output;
    // (1, 0, 0) turned onto y, plus the position; (0, 2, 1.5) onto -x.
    EXPECT_EQ(output, "3\n10.000000\n21.000000\n30.000000\n8.000000\n31.500000\n");
    // An item that is not a number and a list of two items both fail the script.
    EXPECT_FALSE(Run("set b _Body 0\nset d b._GetDirection [1 \"a\" 0]\n"));
    EXPECT_FALSE(Run("set b _Body 0\nset d b._GetDirection [1 0]\n"));
}

TEST_F(PhysicObjectNativesTest, CommandsFailOnTheBuiltInBody)
{
    EXPECT_FALSE(Run("set b _Body 0\nb._Command \"jump\" 1\n"));
    EXPECT_FALSE(Run("set b _Body 0\nb._ShapeCommand \"grow\" [1 2]\n"));
}

TEST_F(PhysicObjectNativesTest, SetGravityActiveTakesABoolean)
{
    ASSERT_TRUE(Run("set b _Body 0\nb._SetGravityActive false\n")) << output;
    EXPECT_FALSE(body->IsGravityActive());
    ASSERT_TRUE(Run("set b _Body 0\nb._SetGravityActive true\n")) << output;
    EXPECT_TRUE(body->IsGravityActive());
    // The number 0 is not taken for false: the script fails and gravity stays on from the run
    // before.
    EXPECT_FALSE(Run("set b _Body 0\nb._SetGravityActive 0\n"));
    EXPECT_TRUE(body->IsGravityActive());
}

TEST_F(PhysicObjectNativesTest, WithoutABodyEveryNativeSucceedsWithoutEffect)
{
    ASSERT_TRUE(Run("set b _Body 1\nb._SetMass 3\nb._SetGravityActive false\n"
                    "b._Command \"jump\" 1\nb._ShapeCommand \"grow\" 2\n"
                    "set d b._GetDirection [1 0 0]\n_Print d\n"))
        << output;
    EXPECT_EQ(output, "nil\n");
    // The body behind handle 0 still has its default mass and gravity, so nothing sent to handle 1
    // landed on it.
    EXPECT_EQ(body->GetMass(), 70.0f);
    EXPECT_TRUE(body->IsGravityActive());
}

TEST_F(PhysicObjectNativesTest, TheHandleIsRemadeByNameWithoutABody)
{
    const CLASS_REGISTRATION* record = FindClassRegistration("PHYSIC_OBJECT_WRAPPER");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->create, nullptr);
    NATIVE_OBJECT* made = record->create();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "PhysicObject");
    EXPECT_EQ(static_cast<PHYSIC_OBJECT_WRAPPER*>(made)->GetBody(), nullptr);
    EXPECT_EQ(made->GetClassRegistration(), record);
    // Making another handle leaves the existing one tied to its body.
    auto* handle = static_cast<PHYSIC_OBJECT_WRAPPER*>(handles[0]->value.GetObject());
    EXPECT_EQ(handle->GetBody(), body.get());
}
