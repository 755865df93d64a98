// The Palette dialog's logic without a window: the working copy of the image's palette, the grid
// of colour cells (geometry, hit test, what each cell shows), editing one entry or its alpha
// byte, loading and saving palette files, and what the Palette command does with the result.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/core/palettefile.h"
#include "lmtypes.h"

class CLumoraDoc;
class LmImage;

namespace lumora {

// How an edited palette is applied to the image.
enum class PaletteLoadOption {
    MaintainIndexes = 1,  // the pixels keep their indexes, the colours change
    NearestColor = 2,     // every pixel takes the nearest colour of the new palette
    ErrorDiffusion = 3,   // the same with the error diffused
};

// A cell of the grid in client pixels; right and bottom are inclusive.
struct PaletteCell {
    int left, top, right, bottom;
};

class PaletteEditor {
public:
    static constexpr int kLeftEdge = 14;
    static constexpr int kTopEdge = 14;
    static constexpr int kCellSize = 11;
    static constexpr int kGap = 1;
    static constexpr int kPitch = kCellSize + kGap;
    static constexpr int kColumns = 16;
    static constexpr char kInitialReadout[] = " I = 0, RGBA = (0,0,0,0)";

    // The first count entries (at most 256) of palette; the rest of the working copy is zero.
    PaletteEditor(const RGBQUAD* palette, int count);
    // The image's palette and colour count.
    explicit PaletteEditor(const LmImage& image);

    int Count() const { return m_count; }
    const RGBQUAD& Entry(int index) const { return m_palette[index]; }
    const RGBQUAD* Palette() const { return m_palette.data(); }

    static PaletteCell CellOf(int index);
    // The entry under client point (x, y), or -1; the gap right of and below a cell is that cell's.
    int HitTest(int x, int y) const;
    // The read-out for an entry: " I : %d, RGBA : %d, %d, %d, %d".
    std::string Readout(int index) const;
    // What a cell shows, and the colour the colour dialog starts from: the entry's colour, or in
    // alpha mode the grey of its alpha byte.
    RGBQUAD Shown(int index) const;
    // The colour dialog's choice for an entry: its colour, or in alpha mode its alpha byte (the
    // red component). Marks the palette changed and selects the entry.
    void ApplyChosenColor(int index, BYTE red, BYTE green, BYTE blue);

    // Loads a palette file into the working copy; returns the messages to show, in order. The
    // entry count never changes.
    std::vector<std::string> Load(const std::string& path);
    // Saves the working copy as a RIFF palette; an error text, or empty. Changes no flag.
    std::string Save(const std::string& path) const;

    bool editAlpha = false;
    PaletteLoadOption loadOption = PaletteLoadOption::MaintainIndexes;
    bool changed = false;
    int selected = -1;

private:
    std::array<RGBQUAD, kMaxPaletteEntries> m_palette{};
    int m_count = 0;
};

// What the Palette command does once the dialog ended with OK: nothing without a change;
// otherwise an undo snapshot, the palette applied the chosen way and the views updated.
void ApplyEditedPalette(CLumoraDoc& document, const PaletteEditor& editor);

}  // namespace lumora
