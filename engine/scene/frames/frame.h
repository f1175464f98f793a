// qzcFrame: a 2D element drawn over (or behind) a scene's 3D picture (class
// 10). A named engine object, not a scene-graph node: flags, bounds in
// fractions of the camera's screen viewport (x and y 0 to 1, z a depth for
// ordering; the position is the min corner), a colour whose alpha is the
// opacity, and a rotation (x, y the centre as fractions of the bounds'
// width and height, z the angle). The renderer twin draws it.
//
// What must always hold: the setters of position, bounds, colour, opacity,
// rotation, rotation centre and alignment raise the changed flag; only the
// renderer twin lowers it, when it copies the frame. The frame kinds that
// reach other frames or scenes (scene, background-scene, background-object
// and background-frames frames) never enter their content twice in one
// walk, so a file whose references close a cycle cannot recurse forever.
#pragma once

#include "engine/foundation/bounds.h"
#include "engine/foundation/color.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/point.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"
#include "engine/scene/base/base_node.h"

// Frame flag bits.
enum : uint32_t {
    qzFRAME_TRANSPARENT = 0x1,
    qzFRAME_ALIGN_RIGHT = 0x2,
    qzFRAME_ALIGN_CENTER_X = 0x4,
    qzFRAME_ALIGN_X = 0x6,          // neither bit: left
    qzFRAME_ALIGN_TOP = 0x8,
    qzFRAME_ALIGN_BOTTOM = 0x10,
    qzFRAME_ALIGN_Y = 0x18,         // neither bit: base line; both: centre
    qzFRAME_FILTERING = 0x20,
    qzFRAME_CLIP = 0x40,
    qzFRAME_ADDITIVE = 0x100,
    qzFRAME_CHANGED = 0x80000000u,
};

class HALVEK_API qzcFrame : public qzcNamable {
    QZ_CLASS(qzcFrame)
public:
    ~qzcFrame() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    // The twin's Render with this frame; nothing without a twin.
    virtual void Render();
    virtual void Animate(float dt);
    virtual int32_t Update(int32_t force);

    void Synchronize();
    qzcRenderable* GetRender() const { return m_render; }

    qzsPoint3f GetPosition() const { return qzsPoint3f(m_bounds.x0, m_bounds.y0, m_bounds.z0); }
    // Moves the min corner only: the max corner stays, so the size changes.
    void SetPosition(const qzsPoint3f& position);
    const qzsAABB& GetBounds() const { return m_bounds; }
    void SetBounds(const qzsAABB& bounds);
    const qzsColor32& GetColor() const { return m_color; }
    void SetColor(const qzsColor32& color);
    float GetOpacity() const { return m_color.a; }
    void SetOpacity(float opacity);
    const qzsPoint3f& GetRotation() const { return m_rotation; }
    void SetRotation(const qzsPoint3f& rotation);
    // The centre as a point of the view; an axis along which the bounds
    // have no extent gets the fraction 0 (the min corner).
    void SetRotationCenter(const qzsPoint2f& point);
    // The other frame's rotation centre (null changes nothing).
    void SetRotationCenter(const qzcFrame* other);
    qzFlags GetFlags() const { return m_flags; }
    void SetFlags(qzFlags flags) { m_flags = flags; }

    void AlignLeft() { SetAlignment(0, qzFRAME_ALIGN_X); }
    void AlignRight() { SetAlignment(qzFRAME_ALIGN_RIGHT, qzFRAME_ALIGN_X); }
    void AlignCenterX() { SetAlignment(qzFRAME_ALIGN_CENTER_X, qzFRAME_ALIGN_X); }
    void AlignBaseLine() { SetAlignment(0, qzFRAME_ALIGN_Y); }
    void AlignTop() { SetAlignment(qzFRAME_ALIGN_TOP, qzFRAME_ALIGN_Y); }
    void AlignBottom() { SetAlignment(qzFRAME_ALIGN_BOTTOM, qzFRAME_ALIGN_Y); }
    void AlignCenterY() { SetAlignment(qzFRAME_ALIGN_Y, qzFRAME_ALIGN_Y); }
    // These three leave the changed flag alone.
    void EnableFiltering(int32_t on) { m_flags.set(qzFRAME_FILTERING, on); }
    void EnableAdditive(int32_t on) { m_flags.set(qzFRAME_ADDITIVE, on); }
    void EnableTransparency(int32_t on) { m_flags.set(qzFRAME_TRANSPARENT, on); }
    int32_t IsFiltering() const { return m_flags.isEnable(qzFRAME_FILTERING); }
    int32_t IsAdditive() const { return m_flags.isEnable(qzFRAME_ADDITIVE); }
    int32_t IsTransparent() const { return m_flags.isEnable(qzFRAME_TRANSPARENT); }

protected:
    qzcFrame();
    // Member-wise, with a name of its own. The twin is not shared (a twin
    // draws one frame): the copy has none until its creation step runs.
    qzcFrame(const qzcFrame& other);
    qzcFrame& operator=(const qzcFrame& other);

    void MarkChanged() { m_flags.raise(qzFRAME_CHANGED); }
    qzEcode InitTwin();
    // The step of the frames that hold a scene or an object: the content's
    // InitGfxRT with itself as context (its code when not 0), then the
    // twin's. A walk that comes back to this frame stops with 0.
    qzEcode OpenContent(qzcReference* content, uint32_t flags);

    // Held while a frame walks into its content: a walk that comes back to
    // the same frame (a reference cycle in a file) stops there.
    class Visit {
    public:
        explicit Visit(const qzcFrame* frame) : m_frame(frame), m_entered(!frame->m_visiting)
        {
            frame->m_visiting = true;
        }
        ~Visit()
        {
            if (m_entered)
                m_frame->m_visiting = false;
        }
        bool Entered() const { return m_entered; }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

    private:
        const qzcFrame* m_frame;
        bool m_entered;
    };

    qzFlags m_flags;
    qzsAABB m_bounds;

private:
    void SetAlignment(uint32_t value, uint32_t mask)
    {
        m_flags.setMask(value, mask);
        MarkChanged();
    }

    qztPtr<qzcRenderable> m_render;
    qzsColor32 m_color;
    qzsPoint3f m_rotation;
    mutable bool m_visiting = false;
};

// Reads one reference chunk of a frame into held: a repeated chunk is
// skipped with a warning, an object of another class is left out.
template <class T>
qzEcode qzLoadFrameRef(const qzsChunk& chunk, qzcStorage* storage, qztPtr<T>& held, uint32_t classId,
                       const char* where)
{
    if (held)
        return qzRepeatedChunk(chunk, where);
    held = static_cast<T*>(qzLoadKindRef(storage, classId, where));
    return qzStorageFailed(storage) ? qzFILE_ERROR : qzOK;
}
