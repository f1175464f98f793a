// Panel text layout and editing with a font made by the test: every glyph
// of the codes 32 to 126 (and the stand-in) advances 8 pixels, the font is
// 20 pixels high and its baseline offset 15 pixels, on a 640 x 480 screen.
// Expected lines, positions and carets are worked out from the layout
// rules: wrapping after the last space (kept), hard cuts, hard breaks,
// vertical alignment, the line limit, character positions, and the keys
// typed at the caret.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/game/engine/engine_input.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

constexpr float kAdvance = 8.0f;
constexpr float kFontHeight = 20.0f;
constexpr float kBaseline = 15.0f;
constexpr float kScreenW = 640.0f, kScreenH = 480.0f;

qzcTextureFont* MakeTestFont()
{
    auto* font = static_cast<qzcTextureFont*>(qzCreate(qzCLASS_TextureFont));
    font->SetName("TEST_FONT_8");
    qztArray<uint16_t> charset;
    for (uint16_t c = 32; c < 127; ++c)
        charset.add(c);
    font->SetCharset(charset);
    const qzcTextureFont::qzslCharacter glyph = {0, 0, 1, 1, 0, 0, kAdvance, kFontHeight, int32_t(kAdvance)};
    for (int32_t i = 0; i <= charset.size(); ++i)  // the stand-in last
        font->SetCharacter(i, glyph);
    font->SetHeight(kFontHeight);
    font->SetAlignTop(kBaseline);
    return font;
}

std::string LineText(const PANEL& panel, uint32_t line)
{
    const int32_t item = panel.GetLineItem(line);
    const qztArray<uint16_t>* glyphs = panel.textFrame->GetTextString(item);
    std::string out;
    if (!glyphs)
        return "<none>";
    for (int32_t i = 0; i < glyphs->size(); ++i)
        out += char((*glyphs)[i] + 32);  // glyph i is code 32 + i
    return out;
}

std::vector<std::string> Lines(const PANEL& panel)
{
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < panel.GetLineCount(); ++i)
        lines.push_back(panel.GetLineItem(i) < 0 ? "<none>" : LineText(panel, i));
    return lines;
}

} // namespace

class GuiTextTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        qzGetGfxHandle()->SetScreenViewport(qzsRect(0.0f, 0.0f, kScreenW, kScreenH));
        font = MakeTestFont();
        ASSERT_NE(NewPanel(), nullptr);
        P()->textFrame->SetTexture(font.get());
    }
    PANEL* P() { return gui->GetPanel(0); }
    // The panel at the origin with a width holding `chars` characters and
    // a height of `height` screen fractions, showing the text.
    void Show(const char* text, float chars, float height)
    {
        P()->SetSize(chars * kAdvance / kScreenW, height);
        P()->SetText(STRING(text), scene);
    }
    float LineHeight(float height) const { return kFontHeight / (kScreenH * height); }

    qztPtr<qzcTextureFont> font;
};

TEST_F(GuiTextTest, LinesWrapAfterTheLastSpaceOrAreCutAndBreakAtLineEnds)
{
    struct CASE {
        const char* text;
        float chars;  // characters the width holds
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\ncd", 8.5f, {"ab", "cd"}},
        {"hello world foo", 8.5f, {"hello ", "world ", "foo"}},
        {"abcdefghijkl", 8.5f, {"abcdefgh", "ijkl"}},
        {"a\n\nb", 8.5f, {"a", "<none>", "b"}},
        {"one two", 20.0f, {"one two"}},
        {"", 8.5f, {"<none>"}},
    };
    for (const CASE& c : cases) {
        Show(c.text, c.chars, 0.5f);
        EXPECT_EQ(Lines(*P()), c.lines) << c.text;
        EXPECT_EQ((P()->flags & PANEL::kHasLines) != 0, !c.lines.empty()) << c.text;
    }
}

TEST_F(GuiTextTest, LinesStandAtTheirStepsFromTheTopBottomOrCentre)
{
    const float h = 0.5f;
    const float lh = LineHeight(h);
    const float step = lh * (1.0f + PANEL::kDefaultInterline);
    struct CASE {
        uint32_t vertical;
        float firstY;
    } cases[] = {
        {0, 0.0f},
        {PANEL::kTextTop, 0.0f},
        {PANEL::kTextBottom, 1.0f - 3.0f * step},
        {PANEL::kTextVertical, 0.5f - 0.5f * 2.0f * step - 0.5f * lh},
    };
    for (const CASE& c : cases) {
        P()->flags = (P()->flags & ~PANEL::kTextVertical) | c.vertical;
        Show("a\nb\nc", 8.5f, h);
        // Lines stop where the next top plus a line height reaches the
        // bottom (at the bottom, the last of the three).
        uint32_t shown = 0;
        while (shown < 3 && c.firstY + float(shown) * step + lh < 1.0f)
            ++shown;
        ASSERT_EQ(P()->GetLineCount(), shown) << c.vertical;
        // No trial line is left behind.
        EXPECT_EQ(P()->textFrame->GetTextCount(), int32_t(shown)) << c.vertical;
        for (uint32_t line = 0; line < shown; ++line)
            EXPECT_NEAR(P()->textFrame->GetTextPosition(P()->GetLineItem(line)).y, c.firstY + float(line) * step,
                        1e-5f)
                << c.vertical << " line " << line;
    }
}

TEST_F(GuiTextTest, AFrameOneLineTallAndABitShowsExactlyOneLine)
{
    // A line height of 0.9 of the frame: the second line's top plus a line
    // height passes the bottom.
    const float h = kFontHeight / 0.9f / kScreenH;
    Show("a\nb\nc", 8.5f, h);
    EXPECT_EQ(Lines(*P()), std::vector<std::string>{"a"});
    // Two line heights and a bit: the second line's top is at 0.65 line
    // heights, so two lines fit.
    Show("a\nb\nc", 8.5f, kFontHeight * 1.7f / kScreenH);
    EXPECT_EQ(Lines(*P()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GuiTextTest, CharacterPositionsFollowTheLinesAndTheAlignment)
{
    P()->SetPosition(0.25f, 0.5f, 0.0f);
    const float h = 0.25f;
    Show("ab\ncd", 8.5f, h);
    const float width = P()->width;
    const float step = LineHeight(h) * (1.0f + PANEL::kDefaultInterline);
    struct CASE {
        uint32_t index;
        float x, y;  // frame fractions of the screen, before the offsets
    } cases[] = {
        {0, 0.0f, 0.0f},
        {1, kAdvance / kScreenW, 0.0f},
        {3, 0.0f, h * step},
        {4, kAdvance / kScreenW, h * step},
    };
    for (const CASE& c : cases) {
        float x, y;
        ASSERT_TRUE(P()->GetCharPosition(c.index, x, y));
        EXPECT_NEAR(x, 0.25f + c.x, 1e-6f) << c.index;
        EXPECT_NEAR(y, 0.5f + c.y + kBaseline / kScreenH, 1e-6f) << c.index;
    }
    // Right-aligned: the line's end at the panel's right edge.
    ASSERT_TRUE(CallPanel(P(), "_TextRight"));
    float x, y;
    ASSERT_TRUE(P()->GetCharPosition(1, x, y));
    EXPECT_NEAR(x, 0.25f + width + kAdvance / kScreenW - 2.0f * kAdvance / kScreenW, 1e-6f);
    // An empty text: the frame's top plus the baseline.
    Show("", 8.0f, h);
    ASSERT_TRUE(P()->GetCharPosition(0, x, y));
    EXPECT_NEAR(y, 0.5f + kBaseline / kScreenH, 1e-6f);
}

TEST_F(GuiTextTest, TypedKeysEditTheTextAtTheClampedCaret)
{
    struct CASE {
        const char* text;
        uint16_t caret;
        std::vector<uint16_t> typed;
        const char* expected;
        uint16_t caretAfter;
    } cases[] = {
        {"ab", 0, {'x'}, "xab", 1},
        {"ab", 0, {8}, "ab", 0},              // Backspace at 0
        {"ab", 2, {8}, "a", 1},
        {"ab", 1, {'x', 13}, "axb", 2},       // Enter with another key: ignored
        {"ab", 1, {13}, "a\nb", 2},           // Enter alone: a line feed
        {"ab", 1, {127}, "a", 1},             // Delete
        {"ab", 2, {127}, "ab", 2},
        {"abc", 1, {3, 'x'}, "abcx", 4},      // End
        {"abc", 2, {2, 'x'}, "xabc", 1},      // Home
        {"abc", 1, {17, 17, 17, 'x'}, "xabc", 1},
        {"abc", 2, {18, 18, 18, 'x'}, "abcx", 4},
        {"abc", 1, {9, 19, 20}, "abc", 1},    // Tab, Up, Down ignored
        {"ab", 100, {8}, "a", 1},             // the caret is clamped first
        {"ab", 100, {'x'}, "abx", 3},
    };
    for (const CASE& c : cases) {
        Show(c.text, 20.0f, 0.5f);
        P()->caret = c.caret;
        P()->EditText(c.typed.data(), uint32_t(c.typed.size()), scene);
        auto text = P()->text.ToUtf8();
        EXPECT_STREQ(text.get(), c.expected) << c.text << " at " << c.caret;
        EXPECT_EQ(P()->caret, c.caretAfter) << c.text << " at " << c.caret;
    }
    // The edited text is laid out again.
    EXPECT_EQ(Lines(*P()), std::vector<std::string>{"abx"});
}

// _AskKeyboard reads what the keyboard typed in the last poll: keys pressed
// as SDL events, taken by the input layer's poll, one key a poll.
TEST_F(GuiTextTest, AskKeyboardEditsWithTheKeysPressed)
{
    StartInputDevices(nullptr);
    Show("ab", 20.0f, 0.5f);
    SCENE_ARGS args;
    args.Integer(0, 0);
    ASSERT_TRUE(CallPanel(P(), "_SetCaretPos", args.values));
    struct STEP {
        SDL_Scancode key;
        const char* typed;  // the text the layout types, or none
        const char* expected;
        uint16_t caret;
    } steps[] = {
        {SDL_SCANCODE_X, "x", "xab", 1},
        {SDL_SCANCODE_END, nullptr, "xab", 3},
        {SDL_SCANCODE_BACKSPACE, nullptr, "xa", 2},
        {SDL_SCANCODE_HOME, nullptr, "xa", 0},
        {SDL_SCANCODE_BACKSPACE, nullptr, "xa", 0},  // at 0: nothing
        {SDL_SCANCODE_RETURN, nullptr, "\nxa", 1},  // alone: a line feed
        {SDL_SCANCODE_DELETE, nullptr, "\na", 1},
        {SDL_SCANCODE_LEFT, nullptr, "\na", 0},
        {SDL_SCANCODE_TAB, nullptr, "\na", 0},        // ignored
        {SDL_SCANCODE_2, "\xC3\xA9", "\xC3\xA9\na", 1},  // a layout's own letter
    };
    bool throughInterface = false;
    for (const STEP& step : steps) {
        PushKey(step.key, true);
        if (step.typed)
            PushText(step.typed);
        PollInputDevices();
        // By turns the panel's row and the interface's (its current panel).
        ASSERT_TRUE(throughInterface ? CallGui("_AskKeyboard") : CallPanel(P(), "_AskKeyboard"));
        throughInterface = !throughInterface;
        auto text = P()->text.ToUtf8();
        EXPECT_STREQ(text.get(), step.expected) << SDL_GetScancodeName(step.key);
        EXPECT_EQ(P()->caret, step.caret) << SDL_GetScancodeName(step.key);
        // Held, then let go: nothing more is typed.
        PollInputDevices();
        ASSERT_TRUE(CallPanel(P(), "_AskKeyboard"));
        PushKey(step.key, false);
        PollInputDevices();
        ASSERT_TRUE(CallPanel(P(), "_AskKeyboard"));
        text = P()->text.ToUtf8();
        EXPECT_STREQ(text.get(), step.expected) << SDL_GetScancodeName(step.key);
    }
}

TEST_F(GuiTextTest, TextRowsSetColourAlphaAlignmentAndCaret)
{
    Show("ab\ncd", 8.5f, 0.5f);
    SCENE_ARGS args;
    args.Integer(0, 10).Integer(1, 20).Integer(2, 30);
    ASSERT_TRUE(CallPanel(P(), "_SetTextColor", args.values));
    const qzsColor8 line = P()->textFrame->GetTextColor(P()->GetLineItem(1));
    EXPECT_EQ(line.r, 10);
    EXPECT_EQ(line.g, 20);
    EXPECT_EQ(line.b, 30);
    EXPECT_EQ(line.a, 255);
    ASSERT_TRUE(CallPanel(P(), "_GetTextColor"));
    EXPECT_EQ(MainVMThread->result.GetList()->At(2).GetInteger(), 30);
    // Text alpha: the lines' alpha byte and the frame's opacity.
    args.Number(0, 0.5f);
    ASSERT_TRUE(CallPanel(P(), "_SetAlpha", args.values));
    ASSERT_TRUE(CallPanel(P(), "_SetTextAlpha", args.values));
    EXPECT_EQ(P()->textFrame->GetTextColor(P()->GetLineItem(0)).a, uint8_t(int32_t(0.5f * 0.5f * 255.0f)));
    EXPECT_FLOAT_EQ(P()->textFrame->GetOpacity(), 0.25f);
    // A new panel's text is left-aligned and its colour opaque white.
    ASSERT_TRUE(CallPanel(P(), "_IsTextLeft"));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(CallGui("_CreatePanel"));
    EXPECT_EQ(gui->GetPanel(1)->textColor.r, 255);
    EXPECT_EQ(gui->GetPanel(1)->textColor.a, 255);
    ASSERT_TRUE(CallPanel(P(), "_TextRight"));
    ASSERT_TRUE(CallPanel(P(), "_IsTextLeft"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    EXPECT_FLOAT_EQ(P()->textFrame->GetTextPosition(P()->GetLineItem(0)).x, 1.0f);
    ASSERT_TRUE(CallPanel(P(), "_TextYCentered"));
    ASSERT_TRUE(CallPanel(P(), "_IsTextYCentered"));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    // The caret row stores any 16-bit number; editing clamps it.
    args.Integer(0, 70000);
    ASSERT_TRUE(CallPanel(P(), "_SetCaretPos", args.values));
    ASSERT_TRUE(CallPanel(P(), "_GetCaretPos"));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 70000 & 0xFFFF);
    // Through the interface: the current panel's text, laid out again.
    args.Text(0, "xy");
    ASSERT_TRUE(CallGui("_SetText", args.values));
    ASSERT_TRUE(CallGui("_GetText"));
    EXPECT_EQ(Lines(*P()), std::vector<std::string>{"xy"});
    EXPECT_EQ(P()->caret, 2);
}
