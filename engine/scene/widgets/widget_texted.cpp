// qzcTextedWidget and its plain kinds: the text, its item in the widget's
// text frame, auto size from the measured text, and drawing.
#include "engine/scene/widgets/widget_texted.h"

#include "engine/scene/nodes/camera.h"
#include "engine/scene/textures/texture_font.h"
#include "engine/scene/widgets/widget_frame_renderer.h"

QZ_DEFINE_ABSTRACT_CLASS(qzcTextedWidget, TextedWidget, 89, {88})
// The button's record names the widget base as its parent, as the core
// library registers it, although the class carries a text.
QZ_DEFINE_CLASS(qzcWidgetButton, WidgetButton, 90, {88})
QZ_DEFINE_CLASS(qzcWidgetLabel, WidgetLabel, 96, {89})
QZ_DEFINE_CLASS(qzcWidgetTextBox, WidgetTextBox, 101, {89})

qzcTextedWidget::qzcTextedWidget()
{
    m_textFrame = static_cast<qzcFrameText*>(qzCreate(qzCLASS_FrameText));
    if (m_textFrame) {
        m_textItem = m_textFrame->NewText();
        // A new item has scale 0, which would measure and draw nothing.
        m_textFrame->SetTextScale(m_textItem, 1.0f);
    }
}

qzcTextedWidget::~qzcTextedWidget() { m_textFrame = nullptr; }

void qzcTextedWidget::setText(const qzWString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_textFrame) {
        qztArray<uint16_t> units;
        units.add(reinterpret_cast<const uint16_t*>(text.c_str()), int32_t(text.length()));
        // Characters become glyphs of the font; without one they are kept
        // as they are (raw), which is what the frame would do, less its
        // warning on every change of text.
        m_textFrame->SetTextString(m_textItem, units, m_textFrame->GetTexture() ? 0 : 1);
    }
    qzsPoint2f size;
    if (isAutoSize() && measureText(size))
        storeSize(size);
    onTextChanged();
    askRedraw();
}

bool qzcTextedWidget::measureText(qzsPoint2f& size) const
{
    qzcWidgetDrawingStrategy* strategy = getDrawingStrategy();
    if (!strategy || !m_textFrame || !qzIsKindOf(strategy->Class(), qzCLASS_FrameWidgetRenderer))
        return false;
    const qzcCamera* camera = static_cast<qzcFrameWidgetRenderer*>(strategy)->getCamera();
    if (!camera)
        return false;
    // Width: the text's share of the viewport's width; height: the font's
    // line height at the item's scale, as a share of the viewport's height.
    const qzsRect view = camera->GetScreenViewport();
    const float viewHeight = view.y1 - view.y0;
    const qzcBaseTexture* font = m_textFrame->GetTexture();
    float height = 0.0f;
    if (font && viewHeight != 0.0f && qzIsKindOf(font->Class(), qzCLASS_TextureFont))
        height = static_cast<const qzcTextureFont*>(font)->GetHeight() * m_textFrame->GetTextScale(m_textItem) /
                 viewHeight;
    size = qzsPoint2f(m_textFrame->GetTextWidthInView(m_textItem, camera), height);
    return true;
}

void qzcTextedWidget::onTextChanged() { textChangedEvent(this); }

void qzcTextedWidget::onMove(const qzsPoint2f& previous)
{
    qzcWidget::onMove(previous);
    if (m_textFrame) {
        // Setting the position marks the item's position changed.
        m_textFrame->SetTextPosition(m_textItem, getPosition());
    }
}

void qzcTextedWidget::render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy)
{
    qzcWidget::render(origin, strategy);
    // An invisible widget shows no text either.
    if (isVisible() && m_textFrame)
        m_textFrame->Render();
}

qzcWidgetLabel::qzcWidgetLabel() { setState(qzWIDGET_BORDER_VISIBLE, false); }
