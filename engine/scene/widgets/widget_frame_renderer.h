// qzcFrameWidgetRenderer: the frame that collects what a widget tree draws
// (class 86): coloured lines and filled quads in two vertex lists, at a
// depth that grows by 0.1 per nested panel, measured against a camera.
//
// What must always hold: the vertex lists only grow (the host empties them
// between pictures); every drawing lies 0.001 in front of the current
// depth. Without a camera the screen measures are 0 (aspect 1).
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/frames/frame.h"
#include "engine/scene/frames/frame_text.h"
#include "engine/scene/widgets/widget_drawing_strategy.h"

class qzcWidgetPanel;

class HALVEK_API qzcFrameWidgetRenderer : public qzcFrame, public qzcWidgetDrawingStrategy {
    QZ_CLASS(qzcFrameWidgetRenderer)
public:
    struct LineVertex {
        float x, y, z;
        qzsColori32 color;
    };
    struct QuadVertex {
        float x, y, z;
        qzsColori32 color;
        float u, v;
    };

    ~qzcFrameWidgetRenderer() override;
    // The one count is the frame's.
    void AddRef() override { qzcFrame::AddRef(); }
    void Release() override { qzcFrame::Release(); }

    qzcCamera* getCamera() const { return m_camera; }
    void setCamera(qzcCamera* camera) { m_camera = camera; }
    qzcWidgetPanel* getRoot() const { return m_root; }
    // The root is held with a reference.
    void setRoot(qzcWidgetPanel* root);
    bool isUpdateNeeded() const;

    float getDepth() const { return m_depth; }
    const qztArray<LineVertex>& getLineVertices() const { return m_lines; }
    const qztArray<QuadVertex>& getQuadVertices() const { return m_quads; }
    void clearVertices();

    void nestHierarchy() override { m_depth += 0.1f; }
    void unNestHierarchy() override { m_depth -= 0.1f; }
    uint32_t getScreenWidth() const override;
    float getAspectRatio() const override;
    float getTextWidth(const qzWString&) const override { return 0.0f; }
    void drawLine(const qzsPoint2f& from, const qzsPoint2f& to, qzsColori32 color) override;
    void drawBox(const qzsPoint2f& corner, const qzsPoint2f& size, qzsColori32 color) override;
    void fillBox(const qzsPoint2f& corner, const qzsPoint2f& size, qzsColori32 color) override;
    void displayText(const qzsPoint2f&, const qzWString&, qzsColori32) override {}

protected:
    qzcFrameWidgetRenderer();
    qzcFrameWidgetRenderer(const qzcFrameWidgetRenderer& other) = default;
    qzcFrameWidgetRenderer& operator=(const qzcFrameWidgetRenderer& other) = default;

private:
    void addQuadVertex(float x, float y, qzsColori32 color);

    qztPtr<qzcWidgetPanel> m_root;
    qztPtr<qzcCamera> m_camera;
    qztPtr<qzcFrameText> m_text;
    qztArray<LineVertex> m_lines;
    qztArray<QuadVertex> m_quads;
    qztPtrArray<qzcReference> m_held;
    float m_depth = 0.0f;
};
