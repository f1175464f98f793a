// qzAtlasPacker: the binary-tree packer that places rectangles (glyphs,
// bitmap-set tiles) into an atlas. A free leaf that a rectangle fits is split
// so that the rectangle takes the first child exactly; the leftover strip is
// cut along the longer free side. Rectangles are placed in the order given.
#pragma once

#include "engine/foundation/array.h"

class qzAtlasPacker {
public:
    qzAtlasPacker() = default;
    qzAtlasPacker(const qzAtlasPacker&) = delete;
    qzAtlasPacker& operator=(const qzAtlasPacker&) = delete;

    // Starts again over an empty atlas of that size.
    void Reset(int32_t width, int32_t height);
    // Places a rectangle of that size; its top-left corner in *x, *y. False
    // when it does not fit (or the node table cannot grow).
    bool Insert(int32_t width, int32_t height, int32_t* x, int32_t* y);

private:
    struct Node {
        int32_t x, y, width, height;
        bool used;
        int32_t child[2];  // -1 for a leaf
    };
    int32_t Insert(int32_t at, int32_t width, int32_t height);

    qztArray<Node> m_nodes;
};
