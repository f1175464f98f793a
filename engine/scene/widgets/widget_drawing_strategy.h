// qzcWidgetDrawingStrategy: what widgets draw through (class 87, a kind of
// reference that cannot be created by itself). Widgets describe their look
// as lines, boxes and texts in their panels' coordinates; the strategy turns
// that into something a renderer can draw.
//
// What must always hold: the strategy is an interface mixed into an engine
// object (the frame widget renderer is a frame and a strategy), so the
// object has one reference count, the frame's. It is not a second
// qzcReference: two counts in one object would free it while still held.
// AddRef, Release and Class reach the one engine object that implements it.
#pragma once

#include "engine/foundation/basic_string.h"
#include "engine/foundation/class_info.h"
#include "engine/foundation/color.h"
#include "engine/foundation/point.h"

class HALVEK_API qzcWidgetDrawingStrategy {
public:
    static qzsClassInfo* StaticClass();

    virtual ~qzcWidgetDrawingStrategy() = default;
    virtual qzsClassInfo* Class() const = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual void nestHierarchy() = 0;
    virtual void unNestHierarchy() = 0;
    virtual uint32_t getScreenWidth() const = 0;
    virtual float getAspectRatio() const = 0;
    virtual float getTextWidth(const qzWString& text) const = 0;
    virtual void drawLine(const qzsPoint2f& from, const qzsPoint2f& to, qzsColori32 color) = 0;
    virtual void drawBox(const qzsPoint2f& corner, const qzsPoint2f& size, qzsColori32 color) = 0;
    virtual void fillBox(const qzsPoint2f& corner, const qzsPoint2f& size, qzsColori32 color) = 0;
    virtual void displayText(const qzsPoint2f& point, const qzWString& text, qzsColori32 color) = 0;

protected:
    qzcWidgetDrawingStrategy() = default;
    qzcWidgetDrawingStrategy(const qzcWidgetDrawingStrategy&) = default;
    qzcWidgetDrawingStrategy& operator=(const qzcWidgetDrawingStrategy&) = default;
};
