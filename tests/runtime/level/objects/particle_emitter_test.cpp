// The "ParticleEmitter" class: its table row by row, the unit conversions
// of its setters and getters against values computed here, argument
// checks, the texture rows with and without a renderer, and scripts
// creating and tuning emitters by class name.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/level/node_modifier.h"
#include "runtime/script/objects/native_type_names.h"
#include "tests/runtime/level/objects/objects_fixture.h"

namespace {

using namespace native_types;

// One expected table line. required is the argument count the row asks for, types its four
// argument slots with NON in the unused ones, and extra the text beside the help. The first test
// compares these with the native table field by field.
struct EMITTER_ROW {
    const char* name;
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
    const char* extra;
};

// Written from the class's table: every help text is "ParticleEmitter.";
// a Point3 result names its class; the getters' declared argument types
// are placeholders.
const EMITTER_ROW kRows[] = {
    {"_Destroy", 0, {NON, NON, NON, NON}, NON, ""},
    {"_SetTexture", 2, {STR, NUM, NON, NON}, NON, ""},
    {"_SetPosition", 1, {OBJ, NON, NON, NON}, NON, ""},
    {"_GetPosition", 0, {NON, NON, NON, NON}, OBJ, "Point3"},
    {"_SetDirection", 1, {OBJ, NON, NON, NON}, NON, ""},
    {"_SetDirectionVariation", 1, {OBJ, NON, NON, NON}, NON, ""},
    {"_SetPositionVariation", 1, {OBJ, NON, NON, NON}, NON, ""},
    {"_SetParticleLifeTime", 2, {NUM, NUM, NON, NON}, NON, "in second"},
    {"_SetParticleColor", 3, {NUM, NUM, NUM, NON}, NON, "r, g, b"},
    {"_SetParticleSize", 2, {NUM, NUM, NON, NON}, NON, ""},
    {"_SetParticleOrientation", 2, {NUM, NUM, NON, NON}, NON, ""},
    {"_SetParticleAngularSpeed", 2, {NUM, NUM, NON, NON}, NON, ""},
    {"_SetEmitRate", 1, {NUM, NON, NON, NON}, NON, ""},
    {"_SetDensity", 1, {NUM, NON, NON, NON}, NON, ""},
    {"_SetActive", 1, {BOO, NON, NON, NON}, NON, ""},
    {"_SetBlendMode", 1, {NUM, NON, NON, NON}, NON, ""},
    {"_Unlink", 0, {NON, NON, NON, NON}, NON, ""},
    {"_GetTexture", 1, {NUM, NON, NON, NON}, STR, ""},
    {"_GetDirection", 0, {NON, NON, NON, NON}, OBJ, "Point3"},
    {"_GetDirectionVariation", 0, {NON, NON, NON, NON}, OBJ, "Point3"},
    {"_GetPositionVariation", 0, {NON, NON, NON, NON}, OBJ, "Point3"},
    {"_GetParticleLifeTime", 0, {NON, NON, NON, NON}, LST, "in second"},
    {"_GetParticleColor", 0, {NON, NON, NON, NON}, LST, "r, g, b"},
    {"_GetParticleSize", 0, {NON, NON, NON, NON}, LST, ""},
    {"_GetParticleOrientation", 0, {NON, NON, NON, NON}, LST, ""},
    {"_GetParticleAngularSpeed", 0, {NON, NON, NON, NON}, LST, ""},
    {"_GetEmitRate", 0, {NUM, NON, NON, NON}, NUM, ""},
    {"_GetDensity", 0, {NUM, NON, NON, NON}, NUM, ""},
    {"_IsActive", 0, {BOO, NON, NON, NON}, BOO, ""},
    {"_GetBlendMode", 0, {NUM, NON, NON, NON}, NUM, ""},
};

// Objects are passed around as slots: NewEmitter answers the slot that Hold gives, and each use
// looks the object up again through At. Engine goes one step further, to the engine emitter behind
// the script object, so a test can check a row's effect without relying on another row.
class EmitterTest : public ObjectsTest {
protected:
    size_t NewEmitter() { return Hold(PARTICLE_EMITTER::Create()); }
    qzcParticleEmitter& Engine(size_t slot) { return *At<PARTICLE_EMITTER>(slot).Emitter(); }
    // Calls a row by name through the class descriptor, with the object in slot self as its own.
    // True means the row accepted the call, not that something was set: a texture channel past the
    // limit also answers true. What the row answers is read from Result().
    bool Row(const char* name, size_t self, const std::vector<ARG>& arguments = {})
    {
        return Call(PARTICLE_EMITTER::Descriptor(), name, self, arguments);
    }
    // The result list's numbers.
    std::vector<float> ResultNumbers()
    {
        // A result that is not a list records a failure and gives an empty vector, so GetList is
        // not reached on another type and a caller that checks the size stops there.
        std::vector<float> numbers;
        EXPECT_EQ(Result().type, TYPE_LIST);
        if (Result().type != TYPE_LIST)
            return numbers;
        const LIST& list = *Result().GetList();
        for (uint32_t i = 0; i < list.Count(); ++i)
            numbers.push_back(list.At(i).AsFloat());
        return numbers;
    }
};

// The two tables are matched index by index, so a native row that is added, removed or moved needs
// the same change at the same place in kRows.
TEST_F(EmitterTest, TheTableStandsInItsOrder)
{
    const NATIVE_FUNCTION& descriptor = PARTICLE_EMITTER::Descriptor();
    EXPECT_STREQ(descriptor.name, "ParticleEmitter");
    EXPECT_EQ(descriptor.self, nullptr);
    EXPECT_NE(descriptor.create, nullptr);
    const NATIVE_ROW* rows = ParticleEmitterNatives;
    size_t count = 0;
    // The native table carries no length; a row with a null name ends it.
    while (rows[count].name)
        ++count;
    // This has to stop the test on a mismatch, because the loop below indexes kRows with the
    // native table's count.
    ASSERT_EQ(count, std::size(kRows));
    for (size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(rows[i].name, kRows[i].name) << i;
        EXPECT_EQ(rows[i].required, kRows[i].required) << kRows[i].name;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(rows[i].types[k], kRows[i].types[k]) << kRows[i].name << " " << k;
        EXPECT_EQ(rows[i].result, kRows[i].result) << kRows[i].name;
        EXPECT_STREQ(rows[i].help, "ParticleEmitter.") << kRows[i].name;
        EXPECT_STREQ(rows[i].extra, kRows[i].extra) << kRows[i].name;
        EXPECT_NE(rows[i].function, nullptr) << kRows[i].name;
    }
    // Seven unnamed fields: four of any type, three numbers.
    const uint32_t fields[] = {UNK, UNK, UNK, UNK, NUM, NUM, NUM, NON};
    // The array holds eight entries for seven fields: the last, NON, checks that nothing is
    // declared after the third number.
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(descriptor.itemTypes[i].type, fields[i]) << i;
    // A new emitter: its class, its registration, an engine emitter of
    // class 82 linked nowhere.
    const size_t e = NewEmitter();
    EXPECT_STREQ(At<PARTICLE_EMITTER>(e).GetClassName(), "ParticleEmitter");
    EXPECT_EQ(At<PARTICLE_EMITTER>(e).GetSize(), 32u);
    EXPECT_EQ(Engine(e).Class()->id, 82u);
    EXPECT_EQ(Engine(e).GetParent(), nullptr);
}

// Each setter's effect on the engine emitter and the getter's answer,
// from values computed here.
TEST_F(EmitterTest, SettersConvertUnitsAndGettersConvertBack)
{
    // Pi as a float holds it, so the expected radians are computed at the engine's precision.
    const float pi = 3.1415927410125732f;
    struct CASE {
        const char* set;
        std::vector<ARG> arguments;
        const char* get;
        std::vector<float> engine;  // what the engine emitter holds
        std::vector<float> answer;  // the getter's numbers
    };
    // Life times go from seconds to milliseconds, and a second value below the first is raised to
    // it: 2 and 1 give 2000 and 2000. Colour parts are scaled by 255 and truncated, 0.5 to 127,
    // then packed under a full alpha, which the getter answers as a fourth number. Sizes and
    // density lose their fraction and keep sixteen bits: 70000 becomes 4464, 70001.9 becomes 4465.
    // The blend mode keeps eight bits, so 300 becomes 44. An emit rate of 0.25 is held as 250.
    const CASE cases[] = {
        {"_SetParticleLifeTime", {ARG::Int(2), ARG::Int(1)}, "_GetParticleLifeTime", {2000, 2000}, {2, 2}},
        {"_SetParticleLifeTime", {ARG::Int(1), ARG::Int(2)}, "_GetParticleLifeTime", {1000, 2000}, {1, 2}},
        {"_SetParticleLifeTime", {ARG::Float(0.5f), ARG::Float(0.25f)}, "_GetParticleLifeTime", {500, 500},
         {0.5f, 0.5f}},
        {"_SetParticleOrientation", {ARG::Int(180), ARG::Int(90)}, "_GetParticleOrientation",
         {180 * pi / 180, 90 * pi / 180}, {180, 90}},
        {"_SetParticleAngularSpeed", {ARG::Int(-45), ARG::Float(360)}, "_GetParticleAngularSpeed",
         {-45 * pi / 180, 360 * pi / 180}, {-45, 360}},
        {"_SetParticleColor", {ARG::Int(1), ARG::Float(0.5f), ARG::Int(0)}, "_GetParticleColor",
         {float(0xFFu << 24 | 0xFFu << 16 | 127u << 8 | 0u)}, {1, 127.0f / 255, 0, 1}},
        {"_SetParticleSize", {ARG::Float(3.9f), ARG::Int(70000)}, "_GetParticleSize", {3, 70000 - 65536},
         {3, 70000 - 65536}},
        {"_SetEmitRate", {ARG::Float(0.25f)}, "_GetEmitRate", {250}, {0.25f}},
        {"_SetDensity", {ARG::Float(70001.9f)}, "_GetDensity", {70001 - 65536}, {70001 - 65536}},
        {"_SetBlendMode", {ARG::Int(300)}, "_GetBlendMode", {300 - 256}, {300 - 256}},
    };
    for (const CASE& c : cases) {
        // Each case gets its own emitter, so the three life time cases cannot pass on values left
        // by one another.
        const size_t e = NewEmitter();
        ASSERT_TRUE(Row(c.set, e, c.arguments)) << c.set;
        const qzcParticleEmitter& engine = Engine(e);
        std::vector<float> held;
        const std::string set = c.set;
        // The held values are read through the engine's own getters. Checking only the script
        // getter would let a wrong factor pass if setter and getter shared it, since the two
        // errors would cancel out.
        if (set == "_SetParticleLifeTime") {
            held.resize(2);
            engine.GetParticleLifeTime(&held[0], &held[1]);
        } else if (set == "_SetParticleOrientation") {
            held.resize(2);
            engine.GetOrientation(&held[0], &held[1]);
        } else if (set == "_SetParticleAngularSpeed") {
            held.resize(2);
            engine.GetAngularSpeed(&held[0], &held[1]);
        } else if (set == "_SetParticleColor") {
            held = {float(engine.GetParticleColor())};
        } else if (set == "_SetParticleSize") {
            uint32_t low, high;
            engine.GetParticleSize(&low, &high);
            held = {float(low), float(high)};
        } else if (set == "_SetEmitRate") {
            held = {engine.GetEmitRate()};
        } else if (set == "_SetDensity") {
            held = {float(engine.GetDensity())};
        } else {
            // This last branch serves _SetBlendMode. A case for a setter not named above would
            // land here too and compare the wrong value, so it needs a branch of its own.
            held = {float(engine.GetBlendMode())};
        }
        ASSERT_EQ(held.size(), c.engine.size()) << c.set;
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_NEAR(held[i], c.engine[i], std::fabs(c.engine[i]) * 1e-6f) << c.set << " " << i;
        ASSERT_TRUE(Row(c.get, e)) << c.get;
        std::vector<float> answer;
        // Getters of several values answer a list and the others a plain number; both are brought
        // to one vector so that a single comparison serves all cases.
        if (Result().type == TYPE_LIST)
            answer = ResultNumbers();
        else
            answer = {Result().AsFloat()};
        ASSERT_EQ(answer.size(), c.answer.size()) << c.get;
        // The tolerance is absolute and wider than rounding needs: angles went from degrees to
        // radians and back, and the green part comes back as 127 / 255.
        for (size_t i = 0; i < answer.size(); ++i)
            EXPECT_NEAR(answer[i], c.answer[i], 1e-4f) << c.get << " " << i;
    }
}

TEST_F(EmitterTest, PointsActiveFlagAndPositionReachTheEngine)
{
    const size_t e = NewEmitter();
    const size_t p = NewPoint3(1, 2, 3);
    const size_t q = NewPoint3(-4, 5, 0.5f);
    const size_t r = NewPoint3(0, 0, 9);
    // The three vectors get three different points, so a getter that reads a neighbouring field
    // answers wrong numbers. The point q also serves as the position.
    ASSERT_TRUE(Row("_SetDirection", e, {ARG::Held(p)}));
    ASSERT_TRUE(Row("_SetDirectionVariation", e, {ARG::Held(q)}));
    ASSERT_TRUE(Row("_SetPositionVariation", e, {ARG::Held(r)}));
    ASSERT_TRUE(Row("_SetPosition", e, {ARG::Held(q)}));
    struct CASE {
        const char* get;
        std::vector<float> expected;
    };
    const CASE cases[] = {{"_GetDirection", {1, 2, 3}},
                          {"_GetDirectionVariation", {-4, 5, 0.5f}},
                          {"_GetPositionVariation", {0, 0, 9}}};
    for (const CASE& c : cases) {
        ASSERT_TRUE(Row(c.get, e)) << c.get;
        // Exact comparison is fine here: the coordinates are small whole numbers or 0.5, which a
        // float holds without rounding.
        EXPECT_EQ(Fields(At<NATIVE_OBJECT>(HoldResult())), c.expected) << c.get;
    }
    // The position is the local translation; the node is not marked, so the
    // world position follows at the next forced update.
    const qzsPoint3f local = Engine(e).GetXformTM().o();
    EXPECT_EQ((std::vector<float>{local.x, local.y, local.z}), (std::vector<float>{-4, 5, 0.5f}));
    // _GetPosition answers the world position, which is stale until this forced update. The
    // emitter has no parent, so world and local positions then agree.
    Engine(e).Update(1);
    ASSERT_TRUE(Row("_GetPosition", e));
    EXPECT_EQ(Fields(At<NATIVE_OBJECT>(HoldResult())), (std::vector<float>{-4, 5, 0.5f}));
    // Active: the flag, answered as an integer.
    ASSERT_TRUE(Row("_SetActive", e, {ARG::Boolean()}));
    EXPECT_EQ(Engine(e).IsEmitterActive(), 1);
    ASSERT_TRUE(Row("_IsActive", e));
    // The table declares BOO for _IsActive, yet the value that arrives is numeric.
    EXPECT_EQ(Result().type, TYPE_NUMERIC);
    EXPECT_EQ(Result().AsInteger(), 1);
}

// A wrong argument answers false and leaves the emitter as it was.
TEST_F(EmitterTest, WrongArgumentsChangeNothing)
{
    struct CASE {
        const char* row;
        std::vector<ARG> arguments;
    };
    const size_t point2 = NewPoint2(1, 2);
    // Each case breaks one thing: the class of the object, the type of the only argument, or one
    // argument among good ones. Where the bad argument comes last, as in the life time of 1 and
    // nil or the colour ending in a text, a row that stored values while still reading arguments
    // would leave a half-made change behind.
    const CASE cases[] = {
        {"_SetPosition", {ARG::Held(point2)}},     {"_SetDirection", {ARG::Int(1)}},
        {"_SetParticleLifeTime", {ARG::Text(), ARG::Int(1)}}, {"_SetParticleLifeTime", {ARG::Int(1), ARG::Nil()}},
        {"_SetParticleColor", {ARG::Int(1), ARG::Int(1), ARG::Text()}},
        {"_SetParticleSize", {ARG::Boolean(), ARG::Int(1)}}, {"_SetEmitRate", {ARG::Text()}},
        {"_SetDensity", {ARG::Nil()}},              {"_SetActive", {ARG::Int(1)}},
        {"_SetBlendMode", {ARG::Text()}},           {"_SetTexture", {ARG::Int(1), ARG::Int(0)}},
        {"_GetTexture", {ARG::Text()}},
    };
    for (const CASE& c : cases) {
        const size_t e = NewEmitter();
        // Direction, life time and colour are noted before the call and compared after it, so
        // these checks do not depend on what a new emitter starts with.
        const qzsPoint3f direction = Engine(e).GetDirection();
        float life[2];
        Engine(e).GetParticleLifeTime(&life[0], &life[1]);
        const uint32_t color = Engine(e).GetParticleColor();
        EXPECT_FALSE(Row(c.row, e, c.arguments)) << c.row;
        EXPECT_EQ(Engine(e).GetDirection().x, direction.x) << c.row;
        float after[2];
        Engine(e).GetParticleLifeTime(&after[0], &after[1]);
        EXPECT_EQ(after[0], life[0]) << c.row;
        EXPECT_EQ(after[1], life[1]) << c.row;
        EXPECT_EQ(Engine(e).GetParticleColor(), color) << c.row;
        // The active flag and the density are compared with fixed numbers instead, which also ties
        // the test to a new emitter being active with a density of 1.
        EXPECT_EQ(Engine(e).IsEmitterActive(), 1) << c.row;
        EXPECT_EQ(Engine(e).GetDensity(), 1u) << c.row;
    }
    // The rows refuse an object of another class as their own.
    const size_t other = NewPoint3(0, 0, 0);
    // The descriptor is still the emitter's; only the object in the self slot is a Point3.
    EXPECT_FALSE(Row("_GetDensity", other));
}

// Without a renderer the emitter has no material: the texture rows say so
// and fail; the channel limit is checked first and succeeds.
TEST_F(EmitterTest, TextureRowsWithoutARenderer)
{
    const size_t e = NewEmitter();
    // Capturing starts after the emitter is made, so the text holds only what the four calls
    // print.
    testing::internal::CaptureStderr();
    // Channel 9 is past the limit of 8, so both rows print the limit and answer true before they
    // look for a material. Channel 0 passes that check and fails on the missing material.
    EXPECT_TRUE(Row("_SetTexture", e, {ARG::Text(), ARG::Int(9)}));
    EXPECT_TRUE(Row("_GetTexture", e, {ARG::Int(9)}));
    EXPECT_FALSE(Row("_SetTexture", e, {ARG::Text(), ARG::Int(0)}));
    EXPECT_FALSE(Row("_GetTexture", e, {ARG::Int(0)}));
    const std::string printed = testing::internal::GetCapturedStderr();
    // Position 0 demands that the two limit messages open the output, one for each call, so the
    // channel 9 calls must stay ahead of the channel 0 ones.
    EXPECT_EQ(printed.find("DEBUG \\*nb canals max : 8\n*\\DEBUG \\*nb canals max : 8\n*\\"), 0u) << printed;
    EXPECT_NE(printed.find("ParticleEmitter native _SetTexture needs the emitter's material"), std::string::npos);
    EXPECT_NE(printed.find("ParticleEmitter native _GetTexture needs the emitter's material"), std::string::npos);
}

TEST_F(EmitterTest, TextureRowsWithARenderer)
{
    // The renderer comes before the emitter because an emitter made without one has no material,
    // as the test above shows. The assertion below guards the later uses of FirstMaterial.
    StartRenderer();
    const size_t e = NewEmitter();
    ASSERT_NE(At<PARTICLE_EMITTER>(e).FirstMaterial(), nullptr);
    // Slot 0 empty: the integer 0.
    Result().Clear();
    ASSERT_TRUE(Row("_GetTexture", e, {ARG::Int(0)}));
    // The type tells the cases apart: an empty slot answers a number, a filled one the texture's
    // name as a string.
    EXPECT_EQ(Result().type, TYPE_NUMERIC);
    EXPECT_EQ(Result().AsInteger(), 0);
    // A name the renderer does not know: the warning, nothing set.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Row("_SetTexture", e, {ARG::Text(), ARG::Int(0)}));
    // The whole output is compared, so the warning must be the only thing printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG \\*Warning : texture doesn't exist\n*\\");
    EXPECT_EQ(At<PARTICLE_EMITTER>(e).FirstMaterial()->GetTexture(0), nullptr);
    // A managed texture of that name ("text", what the calls pass): set,
    // on channel 8 as on any other the material takes.
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(18)));
    texture->SetName("text");
    // AddTexture has to answer this very texture, because the check on the material below compares
    // pointers.
    ASSERT_EQ(gfx->AddTexture(texture), texture.get());
    ASSERT_TRUE(Row("_SetTexture", e, {ARG::Text(), ARG::Int(8)}));
    EXPECT_EQ(At<PARTICLE_EMITTER>(e).FirstMaterial()->GetTexture(8), texture.get());
    ASSERT_TRUE(Row("_GetTexture", e, {ARG::Int(8)}));
    ASSERT_EQ(Result().type, TYPE_STRING);
    EXPECT_TRUE(Result().GetString()->EqualsText("text"));
    // Channel 9: the limit, the result left as it was.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Row("_GetTexture", e, {ARG::Int(9)}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG \\*nb canals max : 8\n*\\");
    ASSERT_EQ(Result().type, TYPE_STRING);
    // _Destroy and _Unlink take the engine emitter out of its parent; the
    // object stays usable.
    qztPtr<qzcNode> parent(static_cast<qzcNode*>(qzCreate(6)));
    Engine(e).Link(parent);
    ASSERT_EQ(Engine(e).GetParent(), parent.get());
    ASSERT_TRUE(Row("_Unlink", e));
    EXPECT_EQ(Engine(e).GetParent(), nullptr);
    // Linked a second time because _Unlink has just cleared the parent; otherwise _Destroy would
    // have nothing to undo and the check after it would prove nothing.
    Engine(e).Link(parent);
    ASSERT_TRUE(Row("_Destroy", e));
    EXPECT_EQ(Engine(e).GetParent(), nullptr);
    // The script object still reaches its engine emitter after _Destroy, so a later setter works
    // as before.
    EXPECT_TRUE(Row("_SetDensity", e, {ARG::Int(4)}));
    EXPECT_EQ(Engine(e).GetDensity(), 4u);
    // The texture was registered by hand, so it is taken out by hand as well.
    gfx->RemoveTexture(texture);
}

// Scripts create emitters by class name and tune them.
TEST_F(EmitterTest, ScriptsCreateAndTuneEmitters)
{
    // The printed values show the conversions from the script's side: life times 2 and 1 come back
    // as 2 and 2, and the green part 0.5 comes back as 127 / 255, printed as 0.498039.
    EXPECT_EQ(RunObjects("set em new ParticleEmitter\n"
                         "em._SetParticleLifeTime 2 1\n"
                         "set l em._GetParticleLifeTime\n"
                         "_Print item 0 l\n_Print item 1 l\n"
                         "em._SetParticleColor 1 0.5 0\n"
                         "set c em._GetParticleColor\n"
                         "_Print item 1 c\n"
                         "em._SetEmitRate 0.5\n"
                         "_Print em._GetEmitRate\n"),
              "2.000000\n2.000000\n0.498039\n0.500000\n");
    // A name longer than the engine keeps is refused (the call reported).
    const std::string longName(256, 'n');
    const std::string printed = RunObjects("set em new ParticleEmitter\nem._SetTexture \"" + longName + "\" 0\n_Print 7\n");
    EXPECT_NE(printed.find("_SetTexture"), std::string::npos) << printed;
}

} // namespace
