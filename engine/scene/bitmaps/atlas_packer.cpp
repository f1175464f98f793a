/*
 * Places rectangles by splitting free space in a binary tree, kept as an array of nodes linked by
 * index. Reset must come before the first Insert, as it adds the root that covers the atlas. The
 * private Insert finds or cuts a leaf of the exact size, and the public one turns its index into a
 * position.
 */
#include "engine/scene/bitmaps/atlas_packer.h"

void qzAtlasPacker::Reset(int32_t width, int32_t height)
{
    m_nodes.clear();
    m_nodes.add(Node{0, 0, width, height, false, {-1, -1}});
}

bool qzAtlasPacker::Insert(int32_t width, int32_t height, int32_t* x, int32_t* y)
{
    if (m_nodes.size() == 0)
        return false;
    const int32_t at = Insert(0, width, height);
    if (at < 0)
        return false;
    *x = m_nodes[at].x;
    *y = m_nodes[at].y;
    return true;
}

// Depth is bounded by the number of rectangles placed: the first child is
// searched recursively, the second by looping.
int32_t qzAtlasPacker::Insert(int32_t at, int32_t width, int32_t height)
{
    for (;;) {
        const Node node = m_nodes[at];
        if (node.child[0] >= 0) {
            const int32_t found = Insert(node.child[0], width, height);
            if (found >= 0)
                return found;
            at = node.child[1];
            continue;
        }
        if (node.used || width > node.width || height > node.height)
            return -1;
        if (width == node.width && height == node.height) {
            m_nodes[at].used = true;
            return at;
        }
        Node first{node.x, node.y, 0, 0, false, {-1, -1}};
        Node second = first;
        // A 30 x 20 request in a free 100 x 100 leaf leaves 70 across and 80 down, so this cut
        // gives 100 x 20 above 100 x 80. The next pass cuts the 100 x 20 leaf into 30 x 20 and 70
        // x 20, and the one after takes the exact fit.
        if (node.width - width <= node.height - height) {
            first.width = node.width;
            first.height = height;
            second.y = node.y + height;
            second.width = node.width;
            second.height = node.height - height;
        } else {
            first.width = width;
            first.height = node.height;
            second.x = node.x + width;
            second.width = node.width - width;
            second.height = node.height;
        }
        const int32_t a = m_nodes.add(first);
        const int32_t b = m_nodes.add(second);
        // The children are linked only once both were added, so a failure leaves this node an
        // undivided leaf.
        if (a < 0 || b < 0)
            return -1;
        m_nodes[at].child[0] = a;
        m_nodes[at].child[1] = b;
        at = a;
    }
}
