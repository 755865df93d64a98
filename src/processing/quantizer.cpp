// The octree quantizer: insertion, folding of the deepest reducible node, and the palette.
#include "processing/quantizer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lmimage.h"

namespace {

// Nodes are handed out from arrays of this many. Each array stays put in its unique_ptr while
// m_blocks grows, so node pointers into it stay valid.
constexpr std::size_t kNodesPerBlock = 1024;

// Child slot of a colour at a level: one bit each of red, green and blue.
unsigned ChildIndex(BYTE red, BYTE green, BYTE blue, int level)
{
    // Level 0 tests the top bit of each channel and level 7 the lowest. Example: red 200, green 0,
    // blue 255 at level 0 give 1 << 2 | 0 | 1 = 5.
    const unsigned shift = 7 - static_cast<unsigned>(level);
    return ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
}

BYTE Average(uint64_t sum, uint64_t count) { return count ? static_cast<BYTE>(sum / count) : BYTE{0}; }

}  // namespace

// The leaf limit never drops below 16. With 4 colours requested the tree keeps up to 16 leaves and
// SetColorTable merges them into 4; a request of 300 becomes 256 for both.
OctreeQuantizer::OctreeQuantizer(unsigned requestedColors, int colorBits)
    : m_leafLimit(std::max(std::min(requestedColors, kMaxColors), 16u)),
      m_requestedColors(std::min(requestedColors, kMaxColors)),
      m_colorBits(std::clamp(colorBits, 0, 8))
{
}

OctreeQuantizer::~OctreeQuantizer() = default;

OctreeQuantizer::Node* OctreeQuantizer::NewNode(int level)
{
    // A folded node is reused first and reset, since it still holds its old sums and links.
    Node* node = m_freeNodes;
    if (node) {
        m_freeNodes = node->nextReducible;
        *node = Node{};
    } else {
        // A new block is needed before the first node and whenever the last block is full.
        if (m_blocks.empty() || m_blockUsed == kNodesPerBlock) {
            m_blocks.push_back(std::make_unique<Node[]>(kNodesPerBlock));
            m_blockUsed = 0;
        }
        node = &m_blocks.back()[m_blockUsed++];
    }
    // A node at depth m_colorBits is born a leaf; a shallower one goes to the front of its level's
    // reducible list.
    if (level == m_colorBits) {
        node->isLeaf = true;
        m_leafCount++;
    } else {
        node->nextReducible = m_reducible[level];
        m_reducible[level] = node;
    }
    return node;
}

void OctreeQuantizer::ReleaseNode(Node* node)
{
    // The node stays in its block; the free list is threaded through nextReducible, which a
    // released node no longer uses otherwise.
    node->nextReducible = m_freeNodes;
    m_freeNodes = node;
}

void OctreeQuantizer::AddColor(BYTE red, BYTE green, BYTE blue, BYTE alpha)
{
    Node** slot = &m_root;
    for (int level = 0;; level++) {
        if (!*slot) *slot = NewNode(level);
        Node* node = *slot;
        // The walk stops at the first leaf, which may sit at a shallower level than m_colorBits
        // once a fold has turned an inner node into one.
        if (node->isLeaf) {
            node->pixelCount++;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            node->alphaSum += alpha;
            break;
        }
        slot = &node->children[ChildIndex(red, green, blue, level)];
    }
    while (m_leafCount > m_leafLimit && ReduceTree()) {
    }
}

// Folds the newest node of the deepest level that has reducible nodes. Its children are all
// leaves: a deeper node with children would have been chosen first. False when every node is
// a leaf already.
bool OctreeQuantizer::ReduceTree()
{
    int level = m_colorBits - 1;
    while (level > 0 && !m_reducible[level]) level--;
    // With m_colorBits 0 the level starts at -1 and the root is the only leaf, so nothing folds.
    if (level < 0 || !m_reducible[level]) return false;
    Node* node = m_reducible[level];
    m_reducible[level] = node->nextReducible;
    node->nextReducible = nullptr;

    unsigned children = 0;
    for (Node*& child : node->children) {
        if (!child) continue;
        node->pixelCount += child->pixelCount;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        node->alphaSum += child->alphaSum;
        ReleaseNode(child);
        child = nullptr;
        children++;
    }
    node->isLeaf = true;
    // The node's children, all leaves, become one leaf: three children lower the count by 2.
    m_leafCount -= children - 1;
    return true;
}

bool OctreeQuantizer::ProcessImage(const void* dib)
{
    if (!dib) return false;
    BITMAPINFOHEADER header;
    // The header is copied out, so dib needs no particular alignment.
    std::memcpy(&header, dib, sizeof(header));
    const unsigned bpp = header.biBitCount;
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || header.biWidth <= 0 ||
        header.biHeight <= 0 || header.biSize < sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    const uint64_t width = static_cast<uint64_t>(header.biWidth);
    const uint64_t height = static_cast<uint64_t>(header.biHeight);
    // A DIB with a colour count of 0 has the full palette of its depth; more entries than the
    // depth can address would leave the rows nowhere certain.
    const uint64_t colors = bpp == 24 ? 0 : (header.biClrUsed ? header.biClrUsed : 1u << bpp);
    if (bpp != 24 && colors > (1u << bpp)) return false;
    // Rows are padded to whole 32-bit words: width 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8
    // words, 32 bytes.
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    const BYTE* base = static_cast<const BYTE*>(dib);
    const BYTE* palette = base + header.biSize;
    // A 24-bit DIB has no palette here, so its rows start right after the biSize bytes of the
    // header.
    const BYTE* rows = palette + 4 * colors;

    // NewNode's block allocation can throw bad_alloc out of AddColor; it ends the scan here.
    try {
        for (uint64_t y = 0; y < height; y++) {
            const BYTE* row = rows + y * stride;
            for (uint64_t x = 0; x < width; x++) {
                if (bpp == 24) {
                    AddColor(row[3 * x + 2], row[3 * x + 1], row[3 * x], 0);
                    continue;
                }
                unsigned index;
                if (bpp == 8) {
                    index = row[x];
                } else if (bpp == 4) {
                    // Even columns use the high nibble: x = 3 reads the low nibble of byte 1.
                    index = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
                } else {
                    // The leftmost pixel sits in the top bit: x = 10 reads bit 5 of byte 1.
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                }
                // biClrUsed can be below the depth's range, so larger indices have no colour to
                // count.
                if (index >= colors) continue;
                RGBQUAD c;
                std::memcpy(&c, palette + 4 * index, sizeof(c));
                AddColor(c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void OctreeQuantizer::CollectLeaves(const Node* node, std::vector<Leaf>& leaves)
{
    if (!node) return;
    if (node->isLeaf) {
        const uint64_t n = node->pixelCount;
        leaves.push_back({RGBQUAD{Average(node->blueSum, n), Average(node->greenSum, n),
                                  Average(node->redSum, n), Average(node->alphaSum, n)},
                          n});
        return;
    }
    // Children go in slot order, so neighbouring leaves in the list share their leading colour
    // bits.
    for (const Node* child : node->children) CollectLeaves(child, leaves);
}

unsigned OctreeQuantizer::SetColorTable(RGBQUAD* palette) const
{
    if (!palette) return 0;
    std::vector<Leaf> leaves;
    try {
        // Reserving m_leafCount entries up front leaves no allocation inside the recursion.
        leaves.reserve(m_leafCount);
        CollectLeaves(m_root, leaves);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::size_t available = leaves.size();
    if (m_requestedColors >= 16 || available <= m_requestedColors) {
        const std::size_t n = std::min<std::size_t>(available, m_requestedColors);
        for (std::size_t i = 0; i < n; i++) palette[i] = leaves[i].color;
        return static_cast<unsigned>(n);
    }

    // Fewer colours than the 16 leaves the tree keeps: merge runs of neighbouring leaves.
    for (unsigned c = 0; c < m_requestedColors; c++) {
        // Leaves split into runs of near-equal length: 10 leaves into 3 colours give runs 0..2,
        // 3..5 and 6..9. Each run's mean is weighted by pixel count.
        const std::size_t first = available * c / m_requestedColors;
        const std::size_t last = available * (c + 1) / m_requestedColors;
        uint64_t count = 0, red = 0, green = 0, blue = 0, alpha = 0;
        for (std::size_t i = first; i < last; i++) {
            const uint64_t n = leaves[i].pixelCount;
            count += n;
            red += n * leaves[i].color.rgbRed;
            green += n * leaves[i].color.rgbGreen;
            blue += n * leaves[i].color.rgbBlue;
            alpha += n * leaves[i].color.rgbReserved;
        }
        palette[c] = RGBQUAD{Average(blue, count), Average(green, count), Average(red, count), Average(alpha, count)};
    }
    return m_requestedColors;
}

namespace lm {

unsigned BuildOptimizedPalette(const LmImage& image, unsigned maxColors, int colorBits, RGBQUAD* palette)
{
    OctreeQuantizer quantizer(maxColors, colorBits);
    // A DIB that ProcessImage rejects, or memory running out while inserting, gives 0 entries.
    if (!quantizer.ProcessImage(image.GetDIB())) return 0;
    return quantizer.SetColorTable(palette);
}

}  // namespace lm
