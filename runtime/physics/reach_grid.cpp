// The grid of the bodies' reaches (see reach_grid.h).
#include "runtime/physics/reach_grid.h"

#include <algorithm>
#include <cmath>

#include "runtime/physics/collision_primitives.h"

namespace {

// A box covering more squares than this along x or y goes on the wide list.
constexpr int32_t kMostSquaresAcross = 16;
// Square indices stay well inside 32 bits.
constexpr float kFarthestSquare = 1.0e9f;
// The fewest buckets of the table.
constexpr size_t kFewestBuckets = 16;

// The square of a coordinate already divided by the squares' side (less
// than kFarthestSquare away from 0), rounded down without the library
// call.
int32_t SquareOf(float scaled)
{
    const int32_t square = int32_t(scaled);
    return float(square) > scaled ? square - 1 : square;
}

} // namespace

void REACH_GRID::Reset(std::vector<float>& widths)
{
    m_wide.clear();
    // About two buckets a box: widths.size() holds two widths a box.
    size_t buckets = kFewestBuckets;
    while (buckets < widths.size())
        buckets *= 2;
    if (m_buckets.size() != buckets)
        m_buckets.assign(buckets, {});
    else
        for (BUCKET& bucket : m_buckets)
            bucket.clear();
    m_mask = uint32_t(buckets - 1);
    m_inverseSide = 0.0f;
    widths.erase(std::remove_if(widths.begin(), widths.end(), [](float width) { return !std::isfinite(width); }),
                 widths.end());
    if (widths.empty())
        return;
    // Squares twice the median width: most boxes cover one or two each way.
    auto middle = widths.begin() + widths.size() / 2;
    std::nth_element(widths.begin(), middle, widths.end());
    const float side = 2.0f * *middle;
    if (side > 0.0f && std::isfinite(side))
        m_inverseSide = 1.0f / side;
}

bool REACH_GRID::SpanOf(const qzsPoint3f& low, const qzsPoint3f& high, SPAN& span) const
{
    const float lowX = low.x * m_inverseSide, lowY = low.y * m_inverseSide;
    const float highX = high.x * m_inverseSide, highY = high.y * m_inverseSide;
    // Written so that a NaN bound fails too.
    if (!(std::fabs(lowX) < kFarthestSquare && std::fabs(lowY) < kFarthestSquare &&
          std::fabs(highX) < kFarthestSquare && std::fabs(highY) < kFarthestSquare && m_inverseSide > 0.0f))
        return false;
    span = {SquareOf(lowX), SquareOf(lowY), SquareOf(highX), SquareOf(highY)};
    return span.highX - span.lowX < kMostSquaresAcross && span.highY - span.lowY < kMostSquaresAcross &&
           span.lowX <= span.highX && span.lowY <= span.highY;
}

void REACH_GRID::Insert(uint32_t body, const qzsPoint3f& low, const qzsPoint3f& high)
{
    const ENTRY entry{body, low, high};
    SPAN span;
    if (!SpanOf(low, high, span)) {
        m_wide.push_back(entry);
        return;
    }
    for (int32_t x = span.lowX; x <= span.highX; ++x)
        for (int32_t y = span.lowY; y <= span.highY; ++y)
            m_buckets[BucketOf(x, y)].push_back(entry);
}

void REACH_GRID::Remove(uint32_t body, const qzsPoint3f& low, const qzsPoint3f& high)
{
    const auto take = [body](BUCKET& bucket) {
        const auto at =
            std::find_if(bucket.begin(), bucket.end(), [body](const ENTRY& entry) { return entry.body == body; });
        if (at != bucket.end()) {
            *at = bucket.back();
            bucket.pop_back();
        }
    };
    SPAN span;
    if (!SpanOf(low, high, span)) {
        take(m_wide);
        return;
    }
    for (int32_t x = span.lowX; x <= span.highX; ++x)
        for (int32_t y = span.lowY; y <= span.highY; ++y)
            take(m_buckets[BucketOf(x, y)]);
}

void REACH_GRID::AppendMeeting(const BUCKET& bucket, const qzsPoint3f& low, const qzsPoint3f& high,
                               std::vector<uint32_t>& out)
{
    for (const ENTRY& entry : bucket)
        if (!BoundsApart(low, high, entry.low, entry.high))
            out.push_back(entry.body);
}

void REACH_GRID::Meeting(const qzsPoint3f& low, const qzsPoint3f& high, std::vector<uint32_t>& out) const
{
    AppendMeeting(m_wide, low, high, out);
    SPAN span;
    if (!SpanOf(low, high, span)) {
        // A wide box: every box filed anywhere.
        for (const BUCKET& bucket : m_buckets)
            AppendMeeting(bucket, low, high, out);
        return;
    }
    for (int32_t x = span.lowX; x <= span.highX; ++x)
        for (int32_t y = span.lowY; y <= span.highY; ++y)
            AppendMeeting(m_buckets[BucketOf(x, y)], low, high, out);
}
