// REACH_GRID: the boxes the bodies can reach in a step, filed by the
// squares of a grid on the ground plane (x, y) they cover, so that the
// boxes meeting one box are found among its squares' boxes instead of
// along a whole strip of the world. The squares are as wide as the boxes
// usually are, and hashed into a table of about two buckets a box
// (squares sharing a bucket only cost a few more box tests); a box that
// would cover too many squares (or whose bounds are not finite) is kept on
// a list of its own that every search reads.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/point.h"

class REACH_GRID {
public:
    // Empties the grid and takes the width of its squares from the boxes
    // it is about to hold (their widths along x and y, given in any order;
    // two a box). The widths are reordered.
    void Reset(std::vector<float>& widths);
    void Insert(uint32_t body, const qzsPoint3f& low, const qzsPoint3f& high);
    // Takes the body out, given the box it was inserted with.
    void Remove(uint32_t body, const qzsPoint3f& low, const qzsPoint3f& high);
    // Appends every body whose box meets the one given (bounds included),
    // as often as they share squares.
    void Meeting(const qzsPoint3f& low, const qzsPoint3f& high, std::vector<uint32_t>& out) const;

private:
    struct ENTRY {
        uint32_t body;
        qzsPoint3f low, high;
    };
    using BUCKET = std::vector<ENTRY>;
    struct SPAN {
        int32_t lowX, lowY, highX, highY;
    };
    // The squares a box covers; false for a box kept on the wide list.
    bool SpanOf(const qzsPoint3f& low, const qzsPoint3f& high, SPAN& span) const;
    // The bucket of the square (x, y).
    size_t BucketOf(int32_t x, int32_t y) const
    {
        return (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) & m_mask;
    }
    static void AppendMeeting(const BUCKET& bucket, const qzsPoint3f& low, const qzsPoint3f& high,
                              std::vector<uint32_t>& out);

    float m_inverseSide = 0.0f;
    std::vector<BUCKET> m_buckets;
    uint32_t m_mask = 0;
    BUCKET m_wide;
};
