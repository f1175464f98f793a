// qzcFrameWidgetRenderer: screen measures from the camera and the vertex
// lists that lines, box outlines and filled boxes append to.
#include "engine/scene/widgets/widget_frame_renderer.h"

#include "engine/scene/widgets/widget_panel.h"

// Answers drawing calls by appending coloured vertices to one list for lines and one for filled
// quads, at the current nesting depth plus a small offset. Screen measures are read from the held
// camera on each call. The root panel is only asked whether a redraw is pending; nothing here
// renders it.
QZ_DEFINE_CLASS(qzcFrameWidgetRenderer, FrameWidgetRenderer, 86, {10}, {87})

namespace {
// Drawings lie just in front of the current depth.
constexpr float kDrawOffset = 0.001f;
}  // namespace

qzcFrameWidgetRenderer::qzcFrameWidgetRenderer()
{
    m_text = static_cast<qzcFrameText*>(qzCreate(qzCLASS_FrameText));
}

qzcFrameWidgetRenderer::~qzcFrameWidgetRenderer()
{
    m_held.free();
    m_root = nullptr;
    m_camera = nullptr;
    m_text = nullptr;
}

void qzcFrameWidgetRenderer::setRoot(qzcWidgetPanel* root) { m_root = root; }

bool qzcFrameWidgetRenderer::isUpdateNeeded() const { return m_root && m_root->isRedrawNeeded(); }

void qzcFrameWidgetRenderer::clearVertices()
{
    m_lines.clear();
    m_quads.clear();
}

uint32_t qzcFrameWidgetRenderer::getScreenWidth() const
{
    if (!m_camera)
        return 0;
    const qzsRect view = m_camera->GetScreenViewport();
    // The cast drops the fraction, so 1279.6 gives 1279. A NaN width fails both comparisons below
    // and gives 0 instead of an undefined conversion.
    const float width = view.x1 - view.x0;
    // A width the word cannot hold (or a reversed viewport) reads as 0.
    return width >= 1.0f && width < 4294967296.0f ? uint32_t(width) : 0;
}

float qzcFrameWidgetRenderer::getAspectRatio() const { return m_camera ? m_camera->GetAspectRatio() : 1.0f; }

void qzcFrameWidgetRenderer::drawLine(const qzsPoint2f& from, const qzsPoint2f& to, qzsColori32 color)
{
    // One nested panel puts the depth at 0.1, so its lines get z 0.101.
    const float z = m_depth + kDrawOffset;
    m_lines.add(LineVertex{from.x, from.y, z, color});
    m_lines.add(LineVertex{to.x, to.y, z, color});
}

void qzcFrameWidgetRenderer::drawBox(const qzsPoint2f& p, const qzsPoint2f& s, qzsColori32 color)
{
    const qzsPoint2f topRight(p.x + s.x, p.y);
    const qzsPoint2f bottomRight(p.x + s.x, p.y + s.y);
    const qzsPoint2f bottomLeft(p.x, p.y + s.y);
    drawLine(p, topRight, color);
    drawLine(topRight, bottomRight, color);
    drawLine(bottomRight, bottomLeft, color);
    drawLine(bottomLeft, p, color);
}

void qzcFrameWidgetRenderer::addQuadVertex(float x, float y, qzsColori32 color)
{
    m_quads.add(QuadVertex{x, y, m_depth + kDrawOffset, color, 0.0f, 0.0f});
}

void qzcFrameWidgetRenderer::fillBox(const qzsPoint2f& p, const qzsPoint2f& s, qzsColori32 color)
{
    // Two triangles share the diagonal from p to the far corner and wind the same way. The shared
    // corners are written twice, six vertices for each box.
    const float right = p.x + s.x;
    const float bottom = p.y + s.y;
    addQuadVertex(p.x, p.y, color);
    addQuadVertex(right, p.y, color);
    addQuadVertex(right, bottom, color);
    addQuadVertex(p.x, p.y, color);
    addQuadVertex(right, bottom, color);
    addQuadVertex(p.x, bottom, color);
}
