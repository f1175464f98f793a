// The device object's developer displays: the statistics overlay (a text
// frame of 21 lines in the built-in 4 x 6 font, drawn over every presented
// frame at level 1, 2 or 4, off at 0), the wireframe switch and the debug
// frame that the fixed-function renderer shows with its frustum test.
//
// What always holds: CreateOverlay and CreateDebugFrame run on the engine
// thread inside Init; DrawDebug, DrawOverlay and the key chords run on the
// thread drawing the frame, which alone touches the overlay frame between
// Init and the device object's end. The chords act on the frame in which
// they become complete; their latches are shared by every device object of
// the process.
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/keys.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_overlay_font.h"
#include "renderers/d3d9/dx_texture.h"

namespace {

constexpr int32_t kLines = 21;
constexpr int kVkF3 = platform::kVkF1 + 2;

// A latch is 1 while its chord stays held, so holding the keys over many frames counts as one
// press.
std::atomic<uint32_t> g_wireframeLatch{0};
std::atomic<uint32_t> g_overlayLatch{0};

// Right Alt, Shift (either, or the right one) and the key, all held.
bool ChordHeld(int key)
{
    return platform::AsyncKeyState(platform::kVkRightMenu) &&
           (platform::AsyncKeyState(platform::kVkRightShift) || platform::AsyncKeyState(platform::kVkShift)) &&
           platform::AsyncKeyState(key);
}

// True once per completion of the chord.
bool ChordPressed(int key, std::atomic<uint32_t>& latch)
{
    if (!ChordHeld(key)) {
        // Letting go of any key of the chord arms it again.
        latch = 0;
        return false;
    }
    // The exchange sets the latch and reads the old value in one step, so of several threads
    // polling at once only one sees the press.
    return latch.exchange(1) == 0;
}

qztArray<uint16_t> Widen(const char* text)
{
    qztArray<uint16_t> wide;
    // The step through uint8_t avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. No
    // terminating zero is added.
    for (const char* c = text; *c; ++c)
        wide.add(uint16_t(uint8_t(*c)));
    return wide;
}

// One corner of a glyph quad: pre-transformed, coloured, textured.
struct OverlayVertex {
    // The member order must match kOverlayFvf: four position floats, the colour, then two texture
    // coordinates, 28 bytes in all.
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
constexpr DWORD kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

} // namespace

void qzcDxGfx::CreateOverlay()
{
    m_overlayLevel = 0;
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    auto* font = static_cast<qzcTextureFont*>(qzCreate(qzCLASS_TextureFont));
    auto* frame = static_cast<qzcFrameText*>(qzCreate(qzCLASS_FrameText));
    if (!bitmap || !font || !frame) {
        // Nothing holds the objects made so far, so taking and dropping one reference on each
        // frees them.
        for (qzcReference* made : {static_cast<qzcReference*>(bitmap), static_cast<qzcReference*>(font),
                                   static_cast<qzcReference*>(frame)})
            if (made) {
                made->AddRef();
                made->Release();
            }
        return;
    }
    std::vector<uint16_t> texels(qzOVERLAY_FONT_SIDE * qzOVERLAY_FONT_SIDE);
    qzDxOverlayFontTexels(texels.data());
    bitmap->SetWidth(qzOVERLAY_FONT_SIDE);
    bitmap->SetHeight(qzOVERLAY_FONT_SIDE);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A4R4G4B4);
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(texels.data()), int32_t(texels.size() * sizeof(uint16_t)));
    bitmap->SetName("qzFont.dds");

    font->SetBitmap(bitmap);
    font->SetHeight(5.0f);
    font->SetAlignTop(0.0f);
    font->SetAlignBottom(0.0f);
    font->SetAlignCenter(0.0f);
    qztArray<uint16_t> charset;
    const float side = float(qzOVERLAY_FONT_SIDE);
    // The bitmap holds 32 cells a row. Character 65 has column 65 % 32 = 1 and row 65 / 32 = 2, so
    // its cell starts one cell width across and two cell heights down.
    for (int32_t c = 0; c < 256; ++c) {
        qzcTextureFont::qzslCharacter glyph;
        glyph.umin = float(qzOVERLAY_CELL_WIDTH * (c % 32)) / side;
        glyph.vmin = float(qzOVERLAY_CELL_HEIGHT * (c / 32)) / side;
        glyph.umax = glyph.umin + float(qzOVERLAY_CELL_WIDTH) / side;
        glyph.vmax = glyph.vmin + float(qzOVERLAY_CELL_HEIGHT) / side;
        glyph.left = 0.0f;
        glyph.top = 0.0f;
        glyph.right = float(qzOVERLAY_CELL_WIDTH);
        glyph.bottom = float(qzOVERLAY_CELL_HEIGHT);
        glyph.advance = qzOVERLAY_CELL_WIDTH;
        font->SetCharacter(c, glyph);
        // Each code stands at its own position in the character set, so a byte widened by Widen is
        // also the number of its glyph.
        charset.add(uint16_t(c));
    }
    font->SetCharset(charset);
    font->SetName("QZFONT");
    m_overlayFont = font;

    m_overlayFrame = frame;
    frame->SetTexture(font);
    frame->EnableTransparency(1);
    frame->EnableAdditive(0);
    frame->EnableFiltering(0);
    frame->SetBounds(qzsAABB(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(1.0f, 1.0f, 0.0f)));
    frame->InitGfxRT(1, nullptr);
    // Later code addresses these items as 0 to 20, so they must be the frame's first texts, made
    // in this order.
    for (int32_t i = 0; i < kLines; ++i) {
        const int32_t item = frame->NewText();
        frame->SetTextScale(item, 1.0f);
        frame->SetTextColor(item, qzsColor8(255, 255, 255, 255));
    }
    frame->SetTextString(0, Widen("**** RENDER ****"), 0);
    frame->SetTextString(6, Widen("**** LIGHT ****"), 0);
    frame->SetTextString(10, Widen("**** SHADOW ****"), 0);
    frame->SetTextString(15, Widen("**** MEMORY ****"), 0);
}

void qzcDxGfx::CreateDebugFrame()
{
    m_debugFrameOn = 0;
    auto* frame = static_cast<qzcFramePicture*>(qzCreate(qzCLASS_FramePicture));
    if (!frame)
        return;
    m_debugFrame = frame;
    frame->SetTexture(m_white);
    frame->EnableTransparency(1);
    // The picture spans the middle half in each direction, from 0.25 to 0.75.
    frame->SetBounds(qzsAABB(qzsPoint3f(0.25f, 0.25f, 1.0f), qzsPoint3f(0.75f, 0.75f, 1.0f)));
    // Setting the bounds and the opacity marks the frame changed.
    frame->SetOpacity(0.5f);
}

void qzcDxGfx::DrawDebug()
{
    if (m_device) {
        // Direct3D scenes do not nest, so the caller must have ended its own before this runs.
        m_device->BeginScene();
        DrawOverlay();
        m_device->EndScene();
    }
    // This stands outside the device test, so the wireframe switch answers even without a device.
    if (ChordPressed(kVkF3, g_wireframeLatch))
        m_wireframe = m_wireframe ? 0 : 1;
}

void qzcDxGfx::DrawOverlay()
{
    // The chord is read before the early return below, or level 0 could never be left. The level
    // steps 0, 1, 2, 4 and back to 0.
    if (ChordPressed(platform::kVkF1, g_overlayLatch))
        m_overlayLevel = m_overlayLevel == 0 ? 1 : m_overlayLevel >= 4 ? 0 : m_overlayLevel * 2;
    qzcFrameText* frame = m_overlayFrame;
    const float viewHeight = m_viewport.y1 - m_viewport.y0;
    // The height is a divisor below, so an empty viewport must stop here.
    if (m_overlayLevel == 0 || !frame || !m_stat || viewHeight <= 0.0f)
        return;
    const float level = float(m_overlayLevel);
    for (int32_t i = 0; i < kLines; ++i) {
        frame->SetTextPosition(i, qzsPoint2f(0.0f, 6.0f * level * float(i) / viewHeight));
        frame->SetTextScale(i, level);
    }

    // The average rate over the ring, and the rate of the last frame.
    const int32_t count = m_ticks.size();
    const int32_t capacity = m_ticks.capacity();
    // The entry before m_tickIndex counts as the newest. The mask wraps only if the capacity is a
    // power of two: index 0 with capacity 64 reads entry 63.
    const float last = count ? m_ticks[(m_tickIndex - 1) & (capacity - 1)] : 0.0f;
    const qzsGfxStat& stat = *m_stat;
    char text[96];
    auto line = [&](int32_t item) { frame->SetTextString(item, Widen(text), 0); };
    // The average divides the number of frames by their summed time: 50 entries adding up to 0.5
    // give 100. A zero sum or last entry prints 0 instead of dividing.
    std::snprintf(text, sizeof(text), "FPS: %.0f (%.0f)", m_tickSum > 0.0f ? double(count) / m_tickSum : 0.0,
                  last > 0.0f ? 1.0 / last : 0.0);
    line(1);
    const struct {
        int32_t item;
        const char* format;
        uint32_t value;
    } counts[] = {
        {2, "POLY COUNT: %d", stat.polygons},
        {3, "CALL COUNT: %d", stat.drawCalls},
        {4, "OBJECT COUNT: %d", stat.objects},
        {5, "SKIN COUNT: %d", stat.skins},
        {7, "DIRECTIONAL COUNT: %d", stat.directionalLights},
        {11, "SHADOW COUNT: %d", stat.unused},
        {12, "POLY COUNT: %d", stat.passPolygons},
        {13, "OBJECT COUNT: %d", stat.visibleObjects},
        {14, "SKIN COUNT: %d", stat.visibleSkins},
        {16, "TEXTURE COUNT: %d", stat.textures},
        {17, "TEXTURE SIZE: %d BYTES", stat.textureBytes},
        {18, "GEOMETRY SIZE: %d BYTES", stat.geometryBytes},
        {19, "MEMORY SIZE: %d BYTES", qzGetAllocatedMemorySize()},
        {20, "MEMORY BLOCK: %d", qzGetAllocatedMemoryBlock()},
    };
    for (const auto& entry : counts) {
        // The values are unsigned, while %d takes an int, hence the cast.
        std::snprintf(text, sizeof(text), entry.format, int(entry.value));
        line(entry.item);
    }
    std::snprintf(text, sizeof(text), "OMNI COUNT: %d ATT: %d", int(stat.omniLights), int(stat.omniLightsAttenuated));
    line(8);
    std::snprintf(text, sizeof(text), "SPOT COUNT: %d ATT: %d", int(stat.spotLights), int(stat.spotLightsAttenuated));
    line(9);

    frame->Synchronize();
    // Null shaders select the fixed-function pipeline, which the FVF and the texture stage states
    // below rely on.
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_device->SetFVF(kOverlayFvf);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // In stage 0 D3DTA_CURRENT means the vertex colour, so each texel is multiplied by the line's
    // colour, and its alpha likewise.
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Disabling stage 1 ends the blending there, so stages left set by the scene do not reach the
    // text.
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    m_device->LightEnable(0, FALSE);
    DrawOverlayText();
    // Only depth test, depth writes and addressing are set back here. Later draws must set their
    // own cull mode, alpha test, multisampling, shaders, vertex format and stage states.
    m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// The overlay frame's lines as glyph quads: a transparent frame without
// filtering, each texel of a glyph on level x level pixels.
void qzcDxGfx::DrawOverlayText()
{
    qzcFrameText* frame = m_overlayFrame;
    const auto* font = static_cast<const qzcTextureFont*>(frame->GetTexture());
    qzcRenderable* twin = font ? font->GetRender() : nullptr;
    // The cast below is valid only for a qzcDxTexture, so a twin of another class draws nothing.
    if (!twin || !qzIsKindOf(twin->Class(), qzcDxTexture::StaticClass()->id))
        return;
    IDirect3DBaseTexture9* texture = static_cast<qzcDxTexture*>(twin)->GetTexture();
    if (!texture)
        return;
    const float width = m_screenViewport.x1 - m_screenViewport.x0;
    const float height = m_screenViewport.y1 - m_screenViewport.y0;
    std::vector<OverlayVertex> vertices;
    for (int32_t i = 0; i < frame->GetTextCount(); ++i) {
        const qzsFrameText* item = frame->GetTextInfo(i);
        if (!item || !(item->flags & qzTEXT_VISIBLE) || (item->flags & qzTEXT_FREE))
            continue;
        const DWORD color = D3DCOLOR_ARGB(item->color.a, item->color.r, item->color.g, item->color.b);
        // Pixel centres lie on whole coordinates: quads start half a pixel
        // before them so that each texel covers whole pixels.
        float penX = item->position.x * width - 0.5f;
        const float penY = item->position.y * height - 0.5f;
        for (uint16_t index : item->string) {
            // An index past the font's characters shows the last one. Text from Widen stays below
            // 256 and never needs this.
            if (int32_t(index) >= font->GetCharacterCount())
                index = uint16_t(font->GetCharacterCount() - 1);
            const qzcTextureFont::qzslCharacter& glyph = font->GetCharacter(index);
            // The scale enlarges the glyph's pixel box, not its texture coordinates: a box 4 wide
            // at scale 2, with the pen at -0.5, runs from -0.5 to 7.5 and covers 8 pixels.
            const float x0 = penX + glyph.left * item->scale, x1 = penX + glyph.right * item->scale;
            const float y0 = penY + glyph.top * item->scale, y1 = penY + glyph.bottom * item->scale;
            const OverlayVertex corners[4] = {{x0, y0, 0.0f, 1.0f, color, glyph.umin, glyph.vmin},
                                              {x1, y0, 0.0f, 1.0f, color, glyph.umax, glyph.vmin},
                                              {x0, y1, 0.0f, 1.0f, color, glyph.umin, glyph.vmax},
                                              {x1, y1, 0.0f, 1.0f, color, glyph.umax, glyph.vmax}};
            // Two triangles share the diagonal from corner 1 to corner 2, and both wind the same
            // way.
            for (int corner : {0, 1, 2, 2, 1, 3})
                vertices.push_back(corners[corner]);
            penX += float(glyph.advance) * item->scale;
        }
    }
    // Leaving before any state is touched means there is nothing to put back.
    if (vertices.empty())
        return;
    m_device->SetTexture(0, texture);
    // Point sampling keeps the enlarged texels sharp and keeps neighbouring cells of the bitmap
    // from bleeding in.
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Six vertices make a glyph, so 10 characters are 20 triangles. The call reads the vertices
    // from memory before it returns, so the local vector is enough; it also clears stream 0, which
    // the next buffered draw must bind again.
    m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(OverlayVertex));
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The filters return to the device object's own settings, and unbinding the texture drops the
    // device's hold on it.
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, m_minFilter);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, m_magFilter);
    m_device->SetTexture(0, nullptr);
}
