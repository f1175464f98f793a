// qzcFrame: the frame base: twin hooks, placement setters, chunks, copy.
#include "engine/scene/frames/frame.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/renderer_twin.h"

// Keeps a frame's flags, bounds, colour and rotation, and leaves the drawing to a renderer twin
// made in the creation step. The placement setters here store a value and raise the changed flag,
// which tells the twin its copy is out of date. Until there is a twin, the render, synchronize,
// init and release steps do nothing and report no error. Saving writes one chunk per member after
// the base's chunks, and loading takes one chunk per call and passes unknown ids to the base.
QZ_DEFINE_CLASS(qzcFrame, Frame, 10, {2})

namespace {
constexpr uint32_t kBoundsChunk = qzFourCC("bnds");
constexpr uint32_t kRotationChunk = qzFourCC("rota");

// The three structs are written and read as raw memory, so a change of size would change the
// stored form; these checks stop the build first.
static_assert(sizeof(qzsAABB) == 24, "bounds are stored as six floats");
static_assert(sizeof(qzsColor32) == 16, "colours are stored as four floats");
static_assert(sizeof(qzsPoint3f) == 12, "rotations are stored as three floats");

// The fraction of the extent from lo to hi at which v lies; 0 for no extent.
float Fraction(float v, float lo, float hi)
{
    const float extent = hi - lo;
    // The result is not clamped: in an extent from 0.2 to 0.6, v = 0.3 gives 0.25, while v = 0.8
    // gives 1.5.
    return extent != 0.0f ? (v - lo) / extent : 0.0f;
}
}  // namespace

// Bounds are left to the host; they start empty at the origin.
qzcFrame::qzcFrame()
    : m_bounds(qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f)), m_color(1.0f, 1.0f, 1.0f, 1.0f),
      m_rotation(0.0f, 0.0f, 0.0f)
{
}

qzcFrame::qzcFrame(const qzcFrame& other)
    : qzcNamable(), m_flags(other.m_flags), m_bounds(other.m_bounds), m_color(other.m_color),
      m_rotation(other.m_rotation)
{
    // The base is default-constructed above, so the name has to be carried over separately.
    SetName(other.GetName());
}

qzcFrame& qzcFrame::operator=(const qzcFrame& other)
{
    if (this != &other) {
        SetName(other.GetName());
        // The flag word is taken whole, changed bit included; the twin and the visiting mark stay
        // this frame's own.
        m_flags = other.m_flags;
        m_bounds = other.m_bounds;
        m_color = other.m_color;
        m_rotation = other.m_rotation;
    }
    return *this;
}

qzcFrame::~qzcFrame() { m_render = nullptr; }

void qzcFrame::_private_create_() { m_render = qzMakeTwin(this); }

qzEcode qzcFrame::InitTwin() { return m_render ? m_render->InitGfx(this) : qzOK; }

qzEcode qzcFrame::InitGfxRT(uint32_t, void*) { return InitTwin(); }

qzEcode qzcFrame::OpenContent(qzcReference* content, uint32_t flags)
{
    // The mark stays up until this function returns. If the content leads back here, the inner
    // call finds it raised and returns 0, and its destructor leaves the mark to the outer call,
    // which goes on to the twin.
    const Visit visit(this);
    if (!visit.Entered())
        return qzOK;
    if (content) {
        // The content goes first: when it fails, its code is returned and the twin's step is not
        // run.
        const qzEcode result = content->InitGfxRT(flags, content);
        if (result != qzOK)
            return result;
    }
    return InitTwin();
}

void qzcFrame::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(this);
}

void qzcFrame::Render()
{
    if (m_render)
        m_render->Render(this);
}

void qzcFrame::Synchronize()
{
    if (m_render)
        m_render->Synchronize(this);
}

void qzcFrame::Animate(float) {}

int32_t qzcFrame::Update(int32_t) { return 0; }

void qzcFrame::SetPosition(const qzsPoint3f& position)
{
    // With x from 0.2 to 0.6, a move to x = 0.3 leaves x1 at 0.6, so the width drops from 0.4 to
    // 0.3.
    m_bounds.x0 = position.x;
    m_bounds.y0 = position.y;
    m_bounds.z0 = position.z;
    MarkChanged();
}

void qzcFrame::SetBounds(const qzsAABB& bounds)
{
    m_bounds = bounds;
    MarkChanged();
}

void qzcFrame::SetColor(const qzsColor32& color)
{
    m_color = color;
    MarkChanged();
}

void qzcFrame::SetOpacity(float opacity)
{
    m_color.a = opacity;
    MarkChanged();
}

void qzcFrame::SetRotation(const qzsPoint3f& rotation)
{
    m_rotation = rotation;
    MarkChanged();
}

void qzcFrame::SetRotationCenter(const qzsPoint2f& point)
{
    // Stored relative to the bounds of this moment, so later bounds carry the centre along with
    // them. The angle in z is kept.
    m_rotation.x = Fraction(point.x, m_bounds.x0, m_bounds.x1);
    m_rotation.y = Fraction(point.y, m_bounds.y0, m_bounds.y1);
    MarkChanged();
}

void qzcFrame::SetRotationCenter(const qzcFrame* other)
{
    if (!other)
        return;
    const qzsAABB& b = other->m_bounds;
    const qzsPoint3f& r = other->m_rotation;
    // The other frame's fractions become a point of the view, which the overload above turns into
    // fractions of this frame's bounds. For example, fraction 0.5 of x 0 to 0.5 is the point 0.25,
    // which in a frame from 0.2 to 0.4 is again 0.25, though the two sizes differ.
    SetRotationCenter(qzsPoint2f(b.x0 + r.x * (b.x1 - b.x0), b.y0 + r.y * (b.y1 - b.y0)));
}

void qzcFrame::SaveChunk(qzcStorage* storage)
{
    qzcNamable::SaveChunk(storage);
    const uint32_t flags = m_flags.word();
    storage->Write(&flags, 4, kFlagChunk);
    storage->Write(&m_bounds, sizeof(m_bounds), kBoundsChunk);
    storage->Write(&m_color, sizeof(m_color), kColorChunk);
    storage->Write(&m_rotation, sizeof(m_rotation), kRotationChunk);
}

qzEcode qzcFrame::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kFlagChunk: {
        // Starts at 0 so that the assignment below never takes an uninitialised word when the read
        // fails.
        uint32_t flags = 0;
        const qzEcode result = storage->Read(&flags, 4);
        m_flags = flags;
        return result;
    }
    case kBoundsChunk:
        return storage->Read(&m_bounds, sizeof(m_bounds));
    case kColorChunk:
        return storage->Read(&m_color, sizeof(m_color));
    case kRotationChunk:
        return storage->Read(&m_rotation, sizeof(m_rotation));
    default:
        return qzcNamable::LoadChunk(chunk, storage);
    }
}

qzEcode qzcFrame::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcFrame* from = static_cast<qzcFrame*>(source);
    m_flags = from->m_flags;
    m_bounds = from->m_bounds;
    m_color = from->m_color;
    m_rotation = from->m_rotation;
    return qzOK;
}
