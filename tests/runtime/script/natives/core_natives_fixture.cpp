// The core-native test fixture.
#include "tests/runtime/script/natives/core_natives_fixture.h"

#include "runtime/script/values/list.h"

// Builds native arguments slot by slot, calls a native directly with them, and turns what it left
// in the main thread's result into plain C++ values that tests can compare. Each ARGS method fills
// the slot at n, moves n on and returns the object, so calls chain in argument order, up to the
// four slots of v. Natives run with object as their owner; SetUp creates it, and a test may
// replace it before calling.
ARGS& ARGS::T(const char* utf8)
{
    v[n].Reset(TYPE_STRING);
    v[n++].GetString()->AppendUtf8(utf8);
    return *this;
}

ARGS& ARGS::U(const std::u16string& units)
{
    v[n].Reset(TYPE_STRING);
    v[n++].GetString()->AppendUnits(units.data(), uint32_t(units.size()));
    return *this;
}

ARGS& ARGS::I(int32_t value)
{
    v[n++].SetInteger(value);
    return *this;
}

ARGS& ARGS::F(float value)
{
    v[n++].SetFloat(value);
    return *this;
}

ARGS& ARGS::B(bool value)
{
    v[n++].SetBoolean(value ? 1 : 0);
    return *this;
}

ARGS& ARGS::Ints(const std::vector<int32_t>& items)
{
    v[n].Reset(TYPE_LIST);
    LIST& list = *v[n++].GetList();
    for (int32_t item : items)
        list.At(list.AddSlot()).SetInteger(item);
    return *this;
}

ARGS& ARGS::Floats(const std::vector<float>& items)
{
    v[n].Reset(TYPE_LIST);
    LIST& list = *v[n++].GetList();
    for (float item : items)
        list.At(list.AddSlot()).SetFloat(item);
    return *this;
}

ARGS& ARGS::Copy(const SCRIPT_VALUE& value)
{
    v[n++].AssignCopy(value);
    return *this;
}

void CoreNativesTest::SetUp()
{
    ScriptableTest::SetUp();
    object = Start("set x 1\n");
    ASSERT_NE(object, nullptr) << output;
}

bool CoreNativesTest::Call(NATIVE_FN native, const ARGS& arguments) { return native(arguments.v, &Main(), object); }

// Plants 4242 as a marker in the result before the call, so that a native which clears or sets the
// result and then returns false is caught.
void CoreNativesTest::ExpectFails(NATIVE_FN native, const ARGS& arguments, const char* what)
{
    Result().Clear();
    Result().SetInteger(4242);
    EXPECT_FALSE(native(arguments.v, &Main(), object)) << what;
    EXPECT_TRUE(Result().IsInteger() && Result().GetInteger() == 4242) << what << ": the result changed";
}

std::string CoreNativesTest::ResultText()
{
    // The type is tested before the string is read, so a result of another type gives a marker
    // text instead of an invalid read.
    if (Result().type != TYPE_STRING || !Result().GetString())
        return "<not a text>";
    return Utf8(*Result().GetString());
}

std::u16string CoreNativesTest::ResultUnits()
{
    if (Result().type != TYPE_STRING || !Result().GetString())
        return u"<not a text>";
    const STRING& text = *Result().GetString();
    return std::u16string(text.GetUnits(), text.GetLength());
}

std::vector<int32_t> CoreNativesTest::ResultIntegers()
{
    std::vector<int32_t> items;
    // A result that is no list comes back as an empty vector, the same as an empty list does.
    if (Result().type != TYPE_LIST)
        return items;
    const LIST& list = *Result().GetList();
    for (uint32_t i = 0; i < list.Count(); ++i)
        items.push_back(list.At(i).IsInteger() ? list.At(i).GetInteger() : -999999);
    return items;
}

std::vector<std::string> CoreNativesTest::TextsOf(const SCRIPT_VALUE& value)
{
    std::vector<std::string> texts;
    if (value.type != TYPE_LIST)
        return texts;
    const LIST& list = *value.GetList();
    for (uint32_t i = 0; i < list.Count(); ++i)
        texts.push_back(list.At(i).type == TYPE_STRING ? Utf8(*list.At(i).GetString()) : "?");
    return texts;
}
