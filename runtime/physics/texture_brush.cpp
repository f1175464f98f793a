// The editable texture's brush: loading it (shared by name through the
// renderer's texture manager) and stamping it, rotated and scaled, into the
// picture with alpha blending.
//
// A stamp's rectangle is centred on P; u grows along (cos, sin) and v along
// (-sin, cos), so at angle 0 texel (0, 0) lies at the upper left. A
// rectangle whose top or bottom pair of corners share a pixel row is an
// axis-aligned block, stepped texel by texel; any other is filled row by
// row in three bands between its sorted corners.
//
// What always holds: texel lookups are clamped into the brush, the
// intensity into [0, 1]; rows and pixels outside the picture are skipped
// without being visited, so a stamp's work is bounded by the picture.
#include <algorithm>
#include <cmath>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/physics/texture_editable.h"

namespace {

struct CORNER {
    float x, y, u, v;
};

// The brush's level-0 texels as the stamp reads them.
struct BRUSH_TEXELS {
    const uint8_t* bits;
    int32_t width, height, pitch, bytes;

    // The texel at (trunc(u), trunc(v)), kept inside the brush.
    const uint8_t* At(float u, float v) const
    {
        const auto index = [](float t, int32_t size) {
            if (!(t >= 0.0f))
                return 0;
            return t >= float(size) ? size - 1 : std::min(int32_t(t), size - 1);
        };
        return bits + size_t(index(v, height)) * size_t(pitch) + size_t(index(u, width)) * size_t(bytes);
    }
};

// The stamp's blend into one picture pixel.
struct STAMP {
    uint8_t* pixels;
    int32_t width, height;
    BRUSH_TEXELS brush;
    float k;

    void Paint(int64_t x, int64_t y, float u, float v) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        const uint8_t* texel = brush.At(u, v);
        const float a = brush.bytes == 4 ? k * float(texel[3]) / 255.0f : k;
        uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::trunc(float(texel[c]) * a + float(p[c]) * (1.0f - a)));
        p[3] = 255;
    }
};

// An edge from one corner to another: x, u and v at `rows` rows past its
// start corner.
struct EDGE {
    CORNER from;
    float dx = 0, du = 0, dv = 0;

    EDGE() = default;
    EDGE(const CORNER& a, const CORNER& b) : from(a)
    {
        const float dy = b.y - a.y;
        if (dy != 0.0f)
            dx = (b.x - a.x) / dy, du = (b.u - a.u) / dy, dv = (b.v - a.v) / dy;
    }
    CORNER At(int64_t rows) const
    {
        const float n = float(rows);
        return {from.x + dx * n, 0.0f, from.u + du * n, from.v + dv * n};
    }
};

// One band: `count` rows from `first`, between two edges that have run
// `leftDone` and `rightDone` rows before it.
void FillBand(const STAMP& stamp, int64_t first, int64_t count, const EDGE& left, int64_t leftDone, const EDGE& right,
              int64_t rightDone)
{
    const int64_t from = std::max<int64_t>(first, 0), to = std::min<int64_t>(first + count, stamp.height);
    for (int64_t row = from; row < to; ++row) {
        const CORNER l = left.At(leftDone + row - first), r = right.At(rightDone + row - first);
        const float w = r.x - l.x;
        if (!(w >= 0.5f))
            continue;
        const double pixels = std::trunc(double(w)) + 1.0;
        const double start = std::round(double(l.x));
        const double firstPixel = std::max(0.0, -start), lastPixel = std::min(pixels - 1.0, double(stamp.width) - 1.0 - start);
        const float du = (r.u - l.u) / w, dv = (r.v - l.v) / w;
        for (double p = firstPixel; p <= lastPixel; ++p)
            stamp.Paint(int64_t(start + p), row, l.u + du * float(p), l.v + dv * float(p));
    }
}

// Rows in a band of height h: trunc(h), and for band 0 one more when h is
// at least 0.5.
int64_t Rows(float h, bool first)
{
    if (!(h > 0.0f))
        return 0;
    const double rows = std::trunc(std::fmin(double(h), 1e12));
    return int64_t(rows) + (first && h >= 0.5f ? 1 : 0);
}

} // namespace

bool TEXTURE_EDITABLE::LoadBrush(const std::string& name)
{
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    m_brush = bitmap;
    if (!bitmap)
        return false;
    bitmap->SetMipmapCount(1);
    bitmap->SetName(name.c_str());
    qzcGfx* gfx = qzGetGfxHandle();
    if (gfx)
        if (qzcBaseTexture* shared = gfx->FindTexture(name.c_str()))
            if (qzIsKindOf(shared->Class(), qzCLASS_Texture)) {
                qzcBaseBitmap* held = static_cast<qzcTexture*>(shared)->GetBitmap();
                if (held && qzIsKindOf(held->Class(), qzCLASS_Bitmap)) {
                    m_brush = static_cast<qzcBitmap*>(held);
                    return true;
                }
            }
    GAME_SERVICES* engine = GetGameServices();
    if (!engine || !engine->LoadBitmapFile(name.c_str(), bitmap)) {
        m_brush = nullptr;
        DebugPrint(("_LoadBrush : cannot load " + name + "\n").c_str());
        return false;
    }
    if (gfx) {
        qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
        if (texture) {
            texture->SetName(name.c_str());
            texture->SetBitmap(bitmap);
            gfx->AddTexture(texture);
        }
    }
    return true;
}

bool TEXTURE_EDITABLE::ApplyBrush(const qzsPoint2f& P, const qzsPoint2f& S, float angle, float k)
{
    if (!m_pixels || !m_brush)
        return false;
    const int32_t format = m_brush->GetFormat();
    if (format != kFormatRgb && format != kFormatArgb)
        return false;
    const int32_t bytes = format == kFormatArgb ? 4 : 3;
    const int32_t W = m_brush->GetWidth(), H = m_brush->GetHeight();
    const uint8_t* bits = m_brush->GetBits(0);
    const int32_t pitch = m_brush->GetPitch(0);
    if (!bits || W <= 0 || H <= 0 || pitch < W * bytes || int64_t(m_brush->GetLevelSize(0)) < int64_t(pitch) * H)
        return false;
    const STAMP stamp{m_pixels, m_width, m_height, {bits, W, H, pitch, bytes},
                      k >= 0.0f ? std::fmin(k, 1.0f) : 0.0f};

    const float theta = angle * 3.14159f / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float hw = float(W) / 2.0f * S.x, hh = float(H) / 2.0f * S.y;
    CORNER corners[4] = {
        {P.x - hw * c + hh * s, P.y - hw * s - hh * c, 0.0f, 0.0f},
        {P.x + hw * c + hh * s, P.y + hw * s - hh * c, float(W), 0.0f},
        {P.x - hw * c - hh * s, P.y - hw * s + hh * c, 0.0f, float(H)},
        {P.x + hw * c - hh * s, P.y + hw * s + hh * c, float(W), float(H)},
    };
    const bool inside = std::any_of(std::begin(corners), std::end(corners), [&](const CORNER& q) {
        return q.x >= 0.0f && q.x < float(m_width) && q.y >= 0.0f && q.y < float(m_height);
    });
    if (!inside)
        return true;
    std::stable_sort(std::begin(corners), std::end(corners), [](const CORNER& a, const CORNER& b) { return a.y < b.y; });
    const CORNER &c0 = corners[0], &c1 = corners[1], &c2 = corners[2], &c3 = corners[3];

    if (std::trunc(c0.y) == std::trunc(c1.y) || std::trunc(c2.y) == std::trunc(c3.y)) {
        // The axis-aligned block, stepped per column and per row.
        const double top = std::trunc(double(c0.y)), left = std::trunc(double(std::fmin(c0.x, c1.x)));
        const bool upright = c > 0.5f || c < -0.5f;
        const double rows = std::trunc(double(upright ? 2.0f * hh : 2.0f * hw));
        const double columns = std::trunc(double(upright ? 2.0f * hw : 2.0f * hh));
        float u0, v0, uColumn = 0, vColumn = 0, uRow = 0, vRow = 0;
        if (c > 0.5f)
            u0 = 0, v0 = 0, uColumn = 1.0f / S.x, vRow = 1.0f / S.y;
        else if (c < -0.5f)
            u0 = float(W), v0 = float(H), uColumn = -1.0f / S.x, vRow = -1.0f / S.y;
        else if (s > 0.5f)
            u0 = 0, v0 = float(H), vColumn = -1.0f / S.y, uRow = 1.0f / S.x;
        else
            u0 = float(W), v0 = 0, vColumn = 1.0f / S.y, uRow = -1.0f / S.x;
        const double rowFrom = std::max(0.0, -top), rowTo = std::min(rows, double(m_height) - top);
        const double columnFrom = std::max(0.0, -left), columnTo = std::min(columns, double(m_width) - left);
        for (double j = rowFrom; j < rowTo; ++j)
            for (double i = columnFrom; i < columnTo; ++i)
                stamp.Paint(int64_t(left + i), int64_t(top + j), u0 + float(i) * uColumn + float(j) * uRow,
                            v0 + float(i) * vColumn + float(j) * vRow);
    } else {
        // Three bands; of c1 and c2 the one with the smaller x lies on the
        // left edge's side (c2 on a tie).
        const bool c1Left = c1.x < c2.x;
        const EDGE e01(c0, c1), e02(c0, c2), e13(c1, c3), e23(c2, c3);
        const double yFirst = std::floor(double(c0.y));
        const int64_t first = int64_t(yFirst) + (double(c0.y) - yFirst >= 0.5 ? 1 : 0);
        const int64_t rows0 = Rows(c1.y - c0.y, true), rows1 = Rows(c2.y - c1.y, false), rows2 = Rows(c3.y - c2.y, false);
        const int64_t first1 = first + rows0, first2 = first1 + rows1;
        if (c1Left) {
            FillBand(stamp, first, rows0, e01, 0, e02, 0);
            FillBand(stamp, first1, rows1, e13, 0, e02, rows0);
            FillBand(stamp, first2, rows2, e13, rows1, e23, 0);
        } else {
            FillBand(stamp, first, rows0, e02, 0, e01, 0);
            FillBand(stamp, first1, rows1, e02, rows0, e13, 0);
            FillBand(stamp, first2, rows2, e23, 0, e13, rows1);
        }
    }
    changed = 1;
    return true;
}
