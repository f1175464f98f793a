// The developer displays of the device object: the overlay font and text
// frame built at Init, the debug frame, the key chords stepping the overlay
// level and switching wireframe, and the overlay's pixels over a frame of a
// known scene (expected picture computed here from the glyph cells).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "renderers/d3d9/dx_overlay_font.h"
#include "tests/renderers/d3d9/counting_scene.h"
#include "tests/support/sdl_events.h"

namespace {

// Checks the developer overlay from its font cells up to the finished pixels on the screen. Key
// chords are sent as pushed keyboard events and take effect only while frames are rendered, so a
// test presses, renders, releases and renders again before the next press. The text of the overlay
// frame is read back as glyph numbers, which equal character codes in this font. The last test
// joins these parts: it steps the level by chord, predicts the lines, paints them from the font
// texels into an expected picture and compares that with a screenshot.
class OverlayTest : public CountingSceneTest {
protected:
    void SetUp() override
    {
        CountingSceneTest::SetUp();
        platform::StartKeyboardState();
    }
    void TearDown() override
    {
        // A failed assertion can end a test while a chord is down. Releasing both chords here
        // keeps those keys from staying pressed into the next test.
        Chord(SDL_SCANCODE_F1, false);
        Chord(SDL_SCANCODE_F3, false);
        CountingSceneTest::TearDown();
    }
    // Right Alt + Right Shift + the key, pressed or released.
    static void Chord(SDL_Scancode key, bool down)
    {
        PushKey(SDL_SCANCODE_RALT, down);
        PushKey(SDL_SCANCODE_RSHIFT, down);
        PushKey(key, down);
    }
    // Renders the base fixture's scene and then waits, so the device is idle when the caller reads
    // its state. A failed render leaves only this helper; the calling test goes on.
    void Frames(TestDxGfx* device, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(device->Render(scene, nullptr), qzOK);
        device->WaitWhileBusy();
    }
    static std::string Text(qzcFrameText* frame, int32_t item)
    {
        std::string text;
        for (uint16_t glyph : *frame->GetTextString(item))
            text += char(glyph);  // the font's glyph i is character i
        return text;
    }
};

TEST_F(OverlayTest, TheFontHasA4x6CellPerCharacter)
{
    TestDxGfx* device = Device(false);
    ASSERT_NE(device, nullptr);
    qzcTextureFont* font = device->GetOverlayFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "QZFONT");
    EXPECT_EQ(font->GetHeight(), 5.0f);
    EXPECT_EQ(font->GetAlignTop(), 0.0f);
    ASSERT_EQ(font->GetCharacterCount(), 256);
    ASSERT_EQ(font->GetCharset().size(), 256);
    // The cells lie 32 to a row, 4 texels wide and 6 high, in a 128x128 texture. Character 65 is
    // in column 1 of row 2, so it starts at u = 4/128 and v = 12/128.
    for (int32_t c : {0, 31, 32, 48, 65, 127, 200, 255}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(font->GetCharacterIndex(uint16_t(c)), c);
        const auto& glyph = font->GetCharacter(c);
        EXPECT_FLOAT_EQ(glyph.umin, 4.0f * float(c % 32) / 128.0f);
        EXPECT_FLOAT_EQ(glyph.vmin, 6.0f * float(c / 32) / 128.0f);
        EXPECT_FLOAT_EQ(glyph.umax, glyph.umin + 4.0f / 128.0f);
        EXPECT_FLOAT_EQ(glyph.vmax, glyph.vmin + 6.0f / 128.0f);
        EXPECT_EQ(glyph.left, 0.0f);
        EXPECT_EQ(glyph.top, 0.0f);
        EXPECT_EQ(glyph.right, 4.0f);
        EXPECT_EQ(glyph.bottom, 6.0f);
        EXPECT_EQ(glyph.advance, 4);
    }
    auto* bitmap = static_cast<qzcBitmap*>(font->GetSourceBitmap());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_STREQ(bitmap->GetName(), "qzFont.dds");
    EXPECT_EQ(bitmap->GetFormat(), qzFMT_A4R4G4B4);
    EXPECT_EQ(bitmap->GetWidth(), 128);
    EXPECT_EQ(bitmap->GetHeight(), 128);

    // Glyph shapes: ink in the top-left 3 x 5 of the cell, the rest clear.
    std::vector<uint16_t> texels(128 * 128);
    qzDxOverlayFontTexels(texels.data());
    // Writes a cell as 24 characters, row after row, four to a row. The string for '0' thus reads
    // ###. then #.#. three times, ###. and an empty row.
    auto cell = [&](int c) {
        std::string rows;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x)
                rows += texels[(6 * (c / 32) + y) * 128 + 4 * (c % 32) + x] == qzOVERLAY_INK ? '#' : '.';
        return rows;
    };
    EXPECT_EQ(cell('0'), "###.#.#.#.#.#.#.###.....");
    EXPECT_EQ(cell('A'), ".#..#.#.###.#.#.#.#.....");
    EXPECT_EQ(cell(':'), ".....#.......#..........");
    EXPECT_EQ(cell('*'), "....#.#..#..#.#.........");
    // Small letters reuse the shapes of the capitals, which is why the uniqueness check below
    // leaves them out.
    EXPECT_EQ(cell('a'), cell('A'));
    EXPECT_EQ(cell(' '), std::string(24, '.'));
    for (int c : {0, 10, 31, 127, 128, 255})
        EXPECT_EQ(cell(c), std::string(24, '.')) << c;
    // Digits and capitals all differ, none is empty.
    std::vector<std::string> seen;
    for (int c = 0; c < 128; ++c) {
        if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z'))
            continue;
        const std::string shape = cell(c);
        EXPECT_NE(shape.find('#'), std::string::npos) << char(c);
        // Each shape is compared with all those before it, so every pair among the 36 is covered
        // once.
        for (const std::string& other : seen)
            EXPECT_NE(shape, other) << char(c);
        seen.push_back(shape);
    }
}

TEST_F(OverlayTest, InitBuildsTheOverlayFrameAndTheDebugFrame)
{
    TestDxGfx* device = Device(false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetOverlayLevel(), 0u);
    qzcFrameText* frame = device->GetOverlayFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTexture(), device->GetOverlayFont());
    EXPECT_EQ(frame->IsTransparent(), 1);
    EXPECT_EQ(frame->IsAdditive(), 0);
    EXPECT_EQ(frame->IsFiltering(), 0);
    ASSERT_EQ(frame->GetTextCount(), 21);
    for (int32_t i = 0; i < 21; ++i) {
        const qzsFrameText* item = frame->GetTextInfo(i);
        EXPECT_EQ(item->scale, 1.0f) << i;
        // The bitwise AND gives 255 only if all four channels are 255, that is, opaque white.
        EXPECT_EQ(item->color.r & item->color.g & item->color.b & item->color.a, 255) << i;
        EXPECT_EQ(item->flags & 0x31u, 0x31u) << i;  // visible, rescaled, recoloured
    }
    EXPECT_EQ(Text(frame, 0), "**** RENDER ****");
    EXPECT_EQ(Text(frame, 6), "**** LIGHT ****");
    EXPECT_EQ(Text(frame, 10), "**** SHADOW ****");
    EXPECT_EQ(Text(frame, 15), "**** MEMORY ****");
    EXPECT_EQ(Text(frame, 2), "");

    qzcFramePicture* debug = device->GetDebugFrame();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(device->IsDebugFrameEnable(), 0);
    EXPECT_EQ(debug->GetTexture(), device->GetWhiteTexture());
    EXPECT_EQ(debug->IsTransparent(), 1);
    // Half-transparent white over the middle half of the screen in each direction, built at Init
    // but left switched off.
    EXPECT_EQ(debug->GetOpacity(), 0.5f);
    const qzsAABB& bounds = debug->GetBounds();
    EXPECT_EQ(bounds.x0, 0.25f);
    EXPECT_EQ(bounds.y0, 0.25f);
    EXPECT_EQ(bounds.x1, 0.75f);
    EXPECT_EQ(bounds.y1, 0.75f);
    EXPECT_EQ(bounds.z0, 1.0f);
}

// A chord held over many frames acts once; four presses of the overlay
// chord return it to off; the wireframe chord toggles.
TEST_F(OverlayTest, KeyChordsStepTheOverlayAndSwitchWireframe)
{
    TestDxGfx* device = Device(false);
    ASSERT_NE(device, nullptr);
    // The level doubles from 1 to 4 and then returns to off. Five frames with the chord held must
    // count as one step, and the frames after the release let the device see the keys go up before
    // the next press.
    for (uint32_t expected : {1u, 2u, 4u, 0u}) {
        Chord(SDL_SCANCODE_F1, true);
        Frames(device, 5);
        EXPECT_EQ(device->GetOverlayLevel(), expected);
        Chord(SDL_SCANCODE_F1, false);
        Frames(device, 2);
        EXPECT_EQ(device->GetOverlayLevel(), expected);
    }
    // Alt and F1 without Shift: nothing.
    PushKey(SDL_SCANCODE_RALT, true);
    // The pair lacks Right Shift, so the level must stay at the 0 the loop ended on.
    PushKey(SDL_SCANCODE_F1, true);
    Frames(device, 2);
    PushKey(SDL_SCANCODE_F1, false);
    PushKey(SDL_SCANCODE_RALT, false);
    Frames(device, 1);
    EXPECT_EQ(device->GetOverlayLevel(), 0u);

    EXPECT_EQ(device->IsWireframeEnable(), 0);
    for (int expected : {1, 0}) {
        Chord(SDL_SCANCODE_F3, true);
        Frames(device, 4);
        EXPECT_EQ(device->IsWireframeEnable(), expected);
        Chord(SDL_SCANCODE_F3, false);
        Frames(device, 1);
    }
}

// The overlay over a black frame, at levels 1 and 2 (line height 6 x level,
// glyphs 4 x level wide): every pixel as the glyph cells of the lines'
// texts say, the counts those of the known scene.
TEST_F(OverlayTest, TheOverlayDrawsTheStatisticsOverTheFrame)
{
    constexpr int kWidth = 320;
    // At level 2 the 21 lines take 21 x 12 = 252 rows, so 260 leaves room for all of them. A row
    // of 320 pixels holds 40 characters of 8 pixels.
    constexpr int kHeight = 260;
    TestDxGfx* device = Device(true, kWidth, kHeight);
    ASSERT_NE(device, nullptr);
    std::vector<uint16_t> texels(128 * 128);
    qzDxOverlayFontTexels(texels.data());
    for (uint32_t level : {1u, 2u}) {
        SCOPED_TRACE(level);
        // Each pass is one full press and release, with a frame for each half. Level 1 is one step
        // from off, and level 2 is one step further, as the device is kept between the two rounds.
        while (device->GetOverlayLevel() != level) {
            Chord(SDL_SCANCODE_F1, true);
            Frames(device, 1);
            Chord(SDL_SCANCODE_F1, false);
            Frames(device, 1);
        }
        // One more frame is drawn at the level reached, so the texts, the counts and the
        // screenshot below all describe the same frame.
        Frames(device, 1);
        qzcFrameText* frame = device->GetOverlayFrame();
        // Copied by value, so the numbers stay those of this frame.
        const qzsGfxStat stat = *device->GetStat();
        // The lines, as this frame's counts give them; the rates and the
        // engine memory are whatever they were.
        std::vector<std::string> lines(21);
        char text[96];
        // Patterns with a single number leave b unused; snprintf ignores surplus arguments.
        auto format = [&](int32_t line, const char* pattern, int a, int b = 0) {
            std::snprintf(text, sizeof(text), pattern, a, b);
            lines[line] = text;
        };
        lines[0] = "**** RENDER ****";
        // This line and the last two cannot be predicted. They are taken from the frame itself and
        // only their beginnings are checked, but their pixels are still compared in full.
        lines[1] = Text(frame, 1);
        EXPECT_EQ(lines[1].rfind("FPS: ", 0), 0u) << lines[1];
        // The fixed numbers are what the known scene draws, so a change to that scene has to be
        // followed here.
        format(2, "POLY COUNT: %d", 12);
        format(3, "CALL COUNT: %d", 3);
        format(4, "OBJECT COUNT: %d", 2);
        format(5, "SKIN COUNT: %d", 0);
        lines[6] = "**** LIGHT ****";
        format(7, "DIRECTIONAL COUNT: %d", 0);
        format(8, "OMNI COUNT: %d ATT: %d", 3, 1);
        format(9, "SPOT COUNT: %d ATT: %d", 0, 0);
        lines[10] = "**** SHADOW ****";
        format(11, "SHADOW COUNT: %d", 0);
        format(12, "POLY COUNT: %d", 0);
        format(13, "OBJECT COUNT: %d", 0);
        format(14, "SKIN COUNT: %d", 0);
        lines[15] = "**** MEMORY ****";
        format(16, "TEXTURE COUNT: %d", 2);
        format(17, "TEXTURE SIZE: %d BYTES", int(stat.textureBytes));
        format(18, "GEOMETRY SIZE: %d BYTES", 0);
        lines[19] = Text(frame, 19);
        lines[20] = Text(frame, 20);
        EXPECT_EQ(lines[19].rfind("MEMORY SIZE: ", 0), 0u);
        EXPECT_EQ(lines[20].rfind("MEMORY BLOCK: ", 0), 0u);
        for (int32_t i = 0; i < 21; ++i)
            EXPECT_EQ(Text(frame, i), lines[i]) << i;

        std::vector<uint32_t> expected(kWidth * kHeight, 0xFF000000u);
        const int L = int(level);
        for (int i = 0; i < 21; ++i)
            for (size_t k = 0; k < lines[i].size(); ++k) {
                // Going through uint8_t keeps a character above 127 from becoming a negative index
                // into the texels.
                const int c = uint8_t(lines[i][k]);
                for (int gy = 0; gy < 6; ++gy)
                    for (int gx = 0; gx < 4; ++gx) {
                        if (texels[(6 * (c / 32) + gy) * 128 + 4 * (c % 32) + gx] != qzOVERLAY_INK)
                            continue;
                        for (int dy = 0; dy < L; ++dy)
                            for (int dx = 0; dx < L; ++dx) {
                                const int x = 4 * L * int(k) + L * gx + dx;
                                const int y = 6 * L * i + L * gy + dy;
                                // Text past the right edge is cut off. Without the test on x it
                                // would run into the start of the next row.
                                if (x < kWidth && y < kHeight)
                                    expected[y * kWidth + x] = 0xFFFFFFFFu;
                            }
                    }
            }
        qztPtr<qzcBitmap> shot(device->ScreenShot(nullptr));
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->GetWidth(), kWidth);
        ASSERT_EQ(shot->GetHeight(), kHeight);
        const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
        int wrong = 0;
        int ink = 0;
        for (int p = 0; p < kWidth * kHeight; ++p) {
            // The alpha of the screenshot is forced to opaque, so only the colours are compared.
            wrong += (pixels[p] | 0xFF000000u) != expected[p];
            ink += expected[p] == 0xFFFFFFFFu;
        }
        EXPECT_EQ(wrong, 0) << "of " << ink << " ink pixels";
        // Guards against an empty success: if no ink were expected, a plain black picture would
        // match.
        EXPECT_GT(ink, 1000);
    }
}

} // namespace
