// The Palette dialog's logic and the Palette command's use of its result.
#include "app/core/paletteeditor.h"

#include <algorithm>

#include "app/core/document.h"
#include "app/core/textformat.h"
#include "lmimage.h"

namespace lumora {

// A null palette gives no entries, and the count is clamped to 0..256: a count of 300 keeps 256
// entries.
PaletteEditor::PaletteEditor(const RGBQUAD* palette, int count) : m_count(palette ? std::clamp(count, 0, kMaxPaletteEntries) : 0)
{
    if (m_count > 0) std::copy_n(palette, m_count, m_palette.begin());
}

PaletteEditor::PaletteEditor(const LmImage& image)
    : PaletteEditor(image.GetPalette(), static_cast<int>(image.GetNumColors()))
{
}

PaletteCell PaletteEditor::CellOf(int index)
{
    // Index 17 is column 1, row 1, so the cell is left 26, top 26, right 37, bottom 37.
    const int left = kLeftEdge + kPitch * (index % kColumns);
    const int top = kTopEdge + kPitch * (index / kColumns);
    return {left, top, left + kCellSize, top + kCellSize};
}

int PaletteEditor::HitTest(int x, int y) const
{
    x -= kLeftEdge;
    y -= kTopEdge;
    // Integer division truncates toward zero, so points just left of or above the grid would
    // otherwise fall into column or row 0.
    if (x < 0 || y < 0) return -1;
    const int column = x / kPitch;
    const int index = column + kColumns * (y / kPitch);
    // The column check stops a point right of the 16th column from wrapping into the next row's
    // index.
    return column < kColumns && index < m_count ? index : -1;
}

std::string PaletteEditor::Readout(int index) const
{
    const RGBQUAD& e = m_palette[index];
    return FormatText(" I : %d, RGBA : %d, %d, %d, %d", index, e.rgbRed, e.rgbGreen, e.rgbBlue, e.rgbReserved);
}

RGBQUAD PaletteEditor::Shown(int index) const
{
    const RGBQUAD& e = m_palette[index];
    // An RGBQUAD is laid out blue, green, red, reserved; in alpha mode the alpha byte becomes a
    // grey.
    return editAlpha ? RGBQUAD{e.rgbReserved, e.rgbReserved, e.rgbReserved, 0} : RGBQUAD{e.rgbBlue, e.rgbGreen, e.rgbRed, 0};
}

void PaletteEditor::ApplyChosenColor(int index, BYTE red, BYTE green, BYTE blue)
{
    // An out-of-range index changes nothing, not even the changed flag.
    if (index < 0 || index >= m_count) return;
    RGBQUAD& e = m_palette[index];
    if (editAlpha) {
        e.rgbReserved = red;
    } else {
        e.rgbRed = red;
        e.rgbGreen = green;
        e.rgbBlue = blue;
    }
    changed = true;
    selected = index;
}

std::vector<std::string> PaletteEditor::Load(const std::string& path)
{
    // The load fills the working copy for the current count; a count mismatch still counts as
    // loaded, so changed is set and the mismatch text is returned.
    const PaletteFileLoad result = ReadPaletteFile(path, m_palette.data(), m_count);
    if (!result.loaded) return {result.error};
    changed = true;
    if (result.countMismatch) return {kPaletteCountMismatch};
    return {};
}

std::string PaletteEditor::Save(const std::string& path) const { return WritePaletteFile(path, m_palette.data(), m_count); }

void ApplyEditedPalette(CLumoraDoc& document, const PaletteEditor& editor)
{
    LmImage* image = document.image.get();
    // Without a change, an image, or while the document is busy, the edits are dropped.
    if (!editor.changed || !image || document.IsBusy()) return;
    document.SubmitUndo();
    // The library reads as many entries as the depth allows, so it gets the whole working copy.
    std::array<RGBQUAD, kMaxPaletteEntries> palette{};
    // All 256 slots are copied; the slots past Count() are zero from the constructor.
    std::copy_n(editor.Palette(), palette.size(), palette.begin());
    if (editor.loadOption == PaletteLoadOption::MaintainIndexes) {
        image->SetPalette(palette.data(), static_cast<DWORD>(editor.Count()));
    } else {
        // The other options raise the image to 24 bits and reduce it back to its old depth against
        // the edited palette, so every pixel is remapped to that palette, with the error diffused
        // only for ErrorDiffusion.
        const DWORD bits = image->GetBpp();
        image->IncreaseBpp(24);
        image->DecreaseBpp(bits, editor.loadOption == PaletteLoadOption::ErrorDiffusion, palette.data(), 0);
    }
    document.SetModifiedFlag();
    document.UpdateAllViews(HINT_IMAGE_CHANGED);
}

}  // namespace lumora
