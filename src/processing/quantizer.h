// Octree colour quantizer: builds an optimised palette for an image. Every pixel colour goes down
// a tree whose branches follow the bits of red, green and blue, one level per bit; whenever the
// tree has more leaves than allowed, the deepest node with children is folded into a leaf. The
// average colours of the leaves form the palette. The operation table's optimised palette (the
// bpp operation, the program's Decrease Bpp) comes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lmtypes.h"

class LmImage;

class OctreeQuantizer {
public:
    // The largest palette a quantizer writes.
    static constexpr unsigned kMaxColors = 256;

    // requestedColors: the palette size asked for (at most kMaxColors; larger requests are
    // lowered to it). colorBits: the depth of the leaves, 1..8 (8 for larger values, 0 for smaller
    // ones); with fewer bits, colours that differ only in their low bits share a leaf.
    OctreeQuantizer(unsigned requestedColors, int colorBits);
    ~OctreeQuantizer();
    OctreeQuantizer(const OctreeQuantizer&) = delete;
    OctreeQuantizer& operator=(const OctreeQuantizer&) = delete;

    // Inserts every pixel of a packed DIB (BITMAPINFOHEADER, palette, bottom-up rows padded to 4
    // bytes; LmImage::GetDIB gives one) of 1, 4, 8 or 24 bits per pixel. Indexed pixels count
    // with their palette colour and alpha byte, 24-bit pixels with alpha 0; indices beyond the
    // palette are skipped. The DIB must be complete. False, inserting nothing, for a null DIB,
    // another depth, a header without a positive width and height or with more colours than its
    // depth addresses; false also when memory runs out (the pixels inserted so far stay).
    bool ProcessImage(const void* dib);

    // Writes the palette into entries 0..n-1 of palette and returns n, which is at most the
    // requested colour count: one entry per leaf when 16 or more colours were requested, else the
    // leaves merged into the requested count, weighted by their pixels. palette must hold the
    // requested number of entries (16 for a 4-bit, 256 for an 8-bit image); entries from n on
    // are left as they are.
    unsigned SetColorTable(RGBQUAD* palette) const;

    unsigned GetLeafCount() const { return m_leafCount; }

private:
    struct Node {
        bool isLeaf = false;
        uint64_t pixelCount = 0;  // 64-bit sums: large images would overflow 32 bits
        uint64_t redSum = 0;
        uint64_t greenSum = 0;
        uint64_t blueSum = 0;
        uint64_t alphaSum = 0;
        Node* children[8] = {};
        Node* nextReducible = nullptr;
    };
    struct Leaf {
        RGBQUAD color;
        uint64_t pixelCount;
    };

    void AddColor(BYTE red, BYTE green, BYTE blue, BYTE alpha);
    Node* NewNode(int level);
    void ReleaseNode(Node* node);
    bool ReduceTree();
    static void CollectLeaves(const Node* node, std::vector<Leaf>& leaves);

    Node* m_root = nullptr;
    unsigned m_leafCount = 0;
    Node* m_reducible[9] = {};  // per level, newest first
    unsigned m_leafLimit;
    unsigned m_requestedColors;
    int m_colorBits;

    // Nodes come from blocks that live as long as the quantizer; folded nodes are reused.
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    Node* m_freeNodes = nullptr;  // linked through nextReducible
};

namespace lm {

// The optimised palette of an image: an octree quantizer of maxColors colours, colorBits deep,
// fed every pixel, writes its entries into palette (room for maxColors entries). Returns the
// number of entries written; 0 when the image has no pixels.
unsigned BuildOptimizedPalette(const LmImage& image, unsigned maxColors, int colorBits, RGBQUAD* palette);

}  // namespace lm
