// The Palette dialog's logic without a window: the grid's geometry and hit test, the read-out,
// editing colours and alpha bytes, loading and saving through the editor, and what the Palette
// command does to the document with each way of applying the result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/paletteeditor.h"
#include "fakehost.h"

using lumora::PaletteEditor;
using lumora::PaletteLoadOption;

namespace {

// A 4-bit image of 16 entries (entry i is (16i, 8i, 255 - 16i) with alpha 100 + i), whose pixel
// (x, y) holds index (x + y) mod 16.
struct Indexed {
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    Indexed()
    {
        doc.image = std::make_unique<LmImage>(12, 6, 4);
        for (BYTE i = 0; i < 16; i++) doc.image->SetPaletteColor(i, RGBQUAD{BYTE(255 - 16 * i), BYTE(8 * i), BYTE(16 * i), BYTE(100 + i)});
        for (long y = 0; y < 6; y++)
            for (long x = 0; x < 12; x++) doc.image->SetPixelIndex(x, y, BYTE((x + y) % 16));
    }
};

std::string TempFile(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("lumora_ed_" + std::to_string(::getpid()) + name)).string();
}

}  // namespace

TEST(PaletteGrid, CellsAndHitTest)
{
    const lumora::PaletteCell first = PaletteEditor::CellOf(0);
    EXPECT_EQ(first.left, 14);
    EXPECT_EQ(first.top, 14);
    EXPECT_EQ(first.right, 25);
    EXPECT_EQ(first.bottom, 25);
    const lumora::PaletteCell last = PaletteEditor::CellOf(255);
    EXPECT_EQ(last.left, 14 + 12 * 15);
    EXPECT_EQ(last.top, 14 + 12 * 15);

    const RGBQUAD entries[256] = {};
    const PaletteEditor full(entries, 256);
    const PaletteEditor sixteen(entries, 16);
    struct Case {
        int x, y;
        int full, sixteen;
    };
    const Case cases[] = {
        {14, 14, 0, 0},      {13, 14, -1, -1},     {14, 13, -1, -1},  {25, 25, 0, 0},  // the gap is the cell's
        {26, 14, 1, 1},      {205, 14, 15, 15},    {206, 14, -1, -1},  // x = 205 is column 15, 206 none
        {14, 26, 16, -1},    {205, 205, 255, -1},  {205, 206, -1, -1}, {0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(full.HitTest(c.x, c.y), c.full) << c.x << "," << c.y;
        EXPECT_EQ(sixteen.HitTest(c.x, c.y), c.sixteen) << c.x << "," << c.y;
    }
}

TEST(PaletteEditing, ReadoutShowsTheEntry)
{
    Indexed image;
    const PaletteEditor editor(*image.doc.image);
    EXPECT_EQ(editor.Count(), 16);
    EXPECT_EQ(editor.Readout(3), " I : 3, RGBA : 48, 24, 207, 103");
    EXPECT_STREQ(PaletteEditor::kInitialReadout, " I = 0, RGBA = (0,0,0,0)");
}

TEST(PaletteEditing, ColourAndAlphaModes)
{
    Indexed image;
    PaletteEditor editor(*image.doc.image);
    EXPECT_FALSE(editor.changed);
    EXPECT_EQ(editor.selected, -1);

    editor.ApplyChosenColor(5, 1, 2, 3);
    EXPECT_TRUE(editor.changed);
    EXPECT_EQ(editor.selected, 5);
    EXPECT_EQ(editor.Entry(5).rgbRed, 1);
    EXPECT_EQ(editor.Entry(5).rgbGreen, 2);
    EXPECT_EQ(editor.Entry(5).rgbBlue, 3);
    EXPECT_EQ(editor.Entry(5).rgbReserved, 105);

    // In alpha mode the cell shows the grey of its alpha byte, and a chosen colour's red
    // becomes the alpha byte; the colour stays.
    editor.editAlpha = true;
    const RGBQUAD grey = editor.Shown(7);
    EXPECT_EQ(grey.rgbRed, 107);
    EXPECT_EQ(grey.rgbGreen, 107);
    EXPECT_EQ(grey.rgbBlue, 107);
    editor.ApplyChosenColor(7, 200, 10, 10);
    EXPECT_EQ(editor.Entry(7).rgbReserved, 200);
    EXPECT_EQ(editor.Entry(7).rgbRed, 112);
    EXPECT_EQ(editor.Entry(7).rgbGreen, 56);
    EXPECT_EQ(editor.Entry(7).rgbBlue, 143);
    EXPECT_EQ(editor.selected, 7);

    // Outside the entries nothing happens.
    PaletteEditor untouched(*image.doc.image);
    untouched.ApplyChosenColor(16, 1, 1, 1);
    untouched.ApplyChosenColor(-1, 1, 1, 1);
    EXPECT_FALSE(untouched.changed);
}

TEST(PaletteEditing, LoadMarksChangedSaveDoesNot)
{
    Indexed image;
    PaletteEditor editor(*image.doc.image);
    const std::string saved = TempFile("saved.pal");
    EXPECT_EQ(editor.Save(saved), "");
    EXPECT_FALSE(editor.changed);

    const std::string jasc = TempFile("eight.pal");
    {
        std::ofstream out(jasc, std::ios::binary);
        out << "JASC-PAL\r\n0100\r\n8\r\n";
        for (int i = 0; i < 8; i++) out << i << " " << i << " " << i << "\r\n";
    }
    EXPECT_EQ(editor.Load(jasc), std::vector<std::string>{lumora::kPaletteCountMismatch});
    EXPECT_TRUE(editor.changed);
    EXPECT_EQ(editor.Count(), 16);
    EXPECT_EQ(editor.Entry(7).rgbRed, 7);
    EXPECT_EQ(editor.Entry(8).rgbRed, 128) << "entries beyond the file's keep their values";

    // The saved file brings the first palette back, alpha included, without a warning.
    EXPECT_TRUE(editor.Load(saved).empty());
    for (int i = 0; i < 16; i++) EXPECT_EQ(std::memcmp(&editor.Entry(i), &image.doc.image->GetPalette()[i], 4), 0);

    PaletteEditor damaged(*image.doc.image);
    EXPECT_EQ(damaged.Load(TempFile("missing.pal")).size(), 1u);
    EXPECT_FALSE(damaged.changed);
    std::filesystem::remove(saved);
    std::filesystem::remove(jasc);
}

TEST(PaletteCommand, WithoutAChangeNothingHappens)
{
    Indexed image;
    const PaletteEditor editor(*image.doc.image);
    lumora::ApplyEditedPalette(image.doc, editor);
    EXPECT_EQ(image.doc.undoPos, 0);
    EXPECT_TRUE(image.host.hints.empty());
    EXPECT_FALSE(image.doc.IsModified());
}

TEST(PaletteCommand, MaintainIndexesChangesColoursAndUndoes)
{
    Indexed image;
    PaletteEditor editor(*image.doc.image);
    editor.ApplyChosenColor(3, 9, 9, 9);
    lumora::ApplyEditedPalette(image.doc, editor);
    EXPECT_EQ(image.doc.undoPos, 1);
    EXPECT_EQ(image.host.hints, std::vector<int>{HINT_IMAGE_CHANGED});
    EXPECT_TRUE(image.doc.IsModified());
    EXPECT_EQ(image.doc.image->GetBpp(), 4u);
    EXPECT_EQ(image.doc.image->GetPixelIndex(3, 0), 3) << "pixels keep their indexes";
    EXPECT_EQ(image.doc.image->GetPixelColor(3, 0).rgbRed, 9);
    image.doc.Undo();
    EXPECT_EQ(image.doc.image->GetPixelColor(3, 0).rgbRed, 48);
}

// Nearest colour and error diffusion repaint the picture with the new palette at the same depth.
TEST(PaletteCommand, NearestColourAndDiffusionRemapPixels)
{
    for (PaletteLoadOption option : {PaletteLoadOption::NearestColor, PaletteLoadOption::ErrorDiffusion}) {
        SCOPED_TRACE(static_cast<int>(option));
        Indexed image;
        PaletteEditor editor(*image.doc.image);
        // Entry 5 becomes white: no pixel is near it any more.
        editor.ApplyChosenColor(5, 255, 255, 255);
        editor.loadOption = option;
        lumora::ApplyEditedPalette(image.doc, editor);
        EXPECT_EQ(image.doc.undoPos, 1);
        EXPECT_EQ(image.doc.image->GetBpp(), 4u);
        EXPECT_EQ(image.doc.image->GetPaletteColor(5).rgbBlue, 255);
        int whitePixels = 0;
        for (long x = 0; x < 12; x++)
            for (long y = 0; y < 6; y++) whitePixels += image.doc.image->GetPixelIndex(x, y) == 5;
        EXPECT_EQ(whitePixels, 0);
        image.doc.Undo();
        EXPECT_EQ(image.doc.image->GetPixelIndex(5, 0), 5);
    }
    // Without diffusion each old pixel of entry 5 takes one of its equally near neighbours.
    Indexed image;
    PaletteEditor editor(*image.doc.image);
    editor.ApplyChosenColor(5, 255, 255, 255);
    editor.loadOption = PaletteLoadOption::NearestColor;
    lumora::ApplyEditedPalette(image.doc, editor);
    const BYTE moved = image.doc.image->GetPixelIndex(5, 0);
    EXPECT_TRUE(moved == 4 || moved == 6) << int{moved};
    EXPECT_EQ(image.doc.image->GetPixelIndex(3, 0), 3);
}
