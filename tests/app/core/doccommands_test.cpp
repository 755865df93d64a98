// The document's direct commands: crop, transparency, alpha channel, pseudo colours, the channel
// splits into new documents, the view switches and the tools, each with its undo snapshot (or
// none) and its view update.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/commandtable.h"
#include "fakehost.h"

namespace {

// A 20 x 10 true-colour image whose pixels carry their own coordinates (blue x, green y).
struct Edited {
    // The members are built in declaration order, so world must come before host and host before
    // doc, because each one's constructor takes the one above it.
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    Edited()
    {
        doc.image = std::make_unique<LmImage>(20, 10, 24);
        for (long y = 0; y < 10; y++)
            for (long x = 0; x < 20; x++) doc.image->SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), 90, 0});
        // The title matters for the channel splits, whose new titles end in "from a.bmp".
        doc.SetTitle("a.bmp");
    }
    // The source pixel a pixel came from, as (x, y).
    std::pair<int, int> Origin(long x, long y) const
    {
        // Reading blue and green back recovers the source coordinates, so a crop can be checked by
        // where its pixels came from.
        const RGBQUAD c = doc.image->GetPixelColor(x, y);
        return {c.rgbBlue, c.rgbGreen};
    }
};

}  // namespace

TEST(DocCommands, CropTakesTheSelectedBox)
{
    Edited edited;
    // The box is {left, top, right, bottom} with top above bottom; the crop is 11 - 2 = 9 wide and
    // 7 - 3 = 4 high, as the next asserts show.
    edited.doc.image->SelectionAddRect(RECT{2, 7, 11, 3});  // columns 2..10, rows 3..6
    ASSERT_TRUE(edited.doc.OnCommand(ID_IMAGE_CROP));
    ASSERT_EQ(edited.doc.image->GetWidth(), 9u);
    ASSERT_EQ(edited.doc.image->GetHeight(), 4u);
    // Cropped (0, 0) comes from source (2, 3), and the opposite corner (8, 3), which is (9 - 1, 4
    // - 1), comes from (10, 6).
    ASSERT_EQ(edited.Origin(0, 0), (std::pair<int, int>{2, 3}));
    ASSERT_EQ(edited.Origin(8, 3), (std::pair<int, int>{10, 6}));
    // One undo snapshot is taken before the crop.
    ASSERT_EQ(int{edited.doc.undoPos}, 1);
    ASSERT_EQ(edited.host.hints.back(), HINT_IMAGE_CHANGED);
    // The size pane reads width x height x bits per pixel.
    ASSERT_EQ(edited.world.statusPanes[kPaneSize], std::string("(9x4x24)"));
}

// The outline is in top-down rows; an unrotated rectangle crops the same pixels as its box.
TEST(DocCommands, CropTakesTheShiftRectangle)
{
    Edited edited;
    // The closing fifth point repeats the first; the y values 2 and 7 are counted from the top.
    const POINT outline[5] = {{4, 2}, {12, 2}, {12, 7}, {4, 7}, {4, 2}};
    std::copy(std::begin(outline), std::end(outline), edited.doc.selPoints);
    edited.doc.selPointCount = 5;
    edited.doc.selIsRectangle = true;
    // The box {4, 7, 12, 2} gives an 8 x 5 crop: 12 - 4 and 7 - 2.
    edited.doc.image->SelectionAddRect(RECT{4, 7, 12, 2});
    ASSERT_TRUE(edited.doc.OnCommand(ID_IMAGE_CROP));
    ASSERT_EQ(edited.doc.image->GetWidth(), 8u);
    ASSERT_EQ(edited.doc.image->GetHeight(), 5u);
    // The image's rows run the other way from the outline's: cropped row 4, the last of five,
    // comes from source row 7, which is top-down row 2 in a 10-row image.
    ASSERT_EQ(edited.Origin(0, 4), (std::pair<int, int>{4, 10 - 1 - 2}));  // the outline's top-left corner
}

TEST(DocCommands, TransparencyCommands)
{
    Edited edited;
    CLumoraDoc& doc = edited.doc;
    const CommandInfo& remove = *FindCommand(ID_IMAGE_REMOVE_TRANSPARENCY);
    // The rule refuses Remove Transparency on the fresh true-colour image; it allows it only after
    // the image is cut to 8 bits and index 7 is marked transparent.
    ASSERT_FALSE(doc.RuleAllows(remove));
    doc.image->DecreaseBpp(8, false);
    doc.image->SetTransIndex(7);
    ASSERT_TRUE(doc.RuleAllows(remove));
    ASSERT_TRUE(doc.OnCommand(ID_IMAGE_REMOVE_TRANSPARENCY));
    // A transparent index of -1 means that none is set.
    ASSERT_EQ(doc.image->GetTransIndex(), -1L);
    ASSERT_EQ(int{doc.undoPos}, 1);
    // Hint 0 asks for a redraw without the image-changed hint.
    ASSERT_EQ(edited.host.hints.back(), 0);

    // Set Transparency only arms a pick of the transparent colour, so no snapshot is taken yet.
    ASSERT_TRUE(doc.OnCommand(ID_IMAGE_SET_TRANSPARENCY));
    ASSERT_TRUE(doc.pickTransparent);
    ASSERT_EQ(int{doc.undoPos}, 1);  // arming the pick changes nothing yet
}

TEST(DocCommands, AlphaCommands)
{
    // alphaAt is checked only when alphaAfter is true, so -1 is never compared; hint is the last
    // view update expected.
    const struct {
        const char* name;
        int command;
        bool alphaAfter;
        int alphaAt;
        int hint;
    } cases[] = {
        {"remove", ID_ALPHA_REMOVE, false, -1, 0},
        {"invert", ID_ALPHA_INVERT, true, 255 - 40, 0},
        {"strip", ID_ALPHA_STRIP, false, -1, HINT_IMAGE_CHANGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edited edited;
        CLumoraDoc& doc = edited.doc;
        EXPECT_FALSE(doc.RuleAllows(*FindCommand(c.command)));  // no alpha channel yet
        doc.image->AlphaCreate();
        // Every pixel gets alpha 40, so Invert must leave 255 - 40 = 215 at any pixel, here (3,
        // 3).
        doc.image->AlphaSet(40);
        EXPECT_TRUE(doc.RuleAllows(*FindCommand(c.command)));
        ASSERT_TRUE(doc.OnCommand(c.command));
        EXPECT_EQ(doc.image->AlphaIsValid(), c.alphaAfter);
        if (c.alphaAfter) {
            EXPECT_EQ(int{doc.image->AlphaGet(3, 3)}, c.alphaAt);
        }
        // Slot 0 holds the snapshot taken before the command, so it still has the alpha channel
        // that all three commands remove or change.
        ASSERT_TRUE(doc.undoRing[0]);
        EXPECT_TRUE(doc.undoRing[0]->AlphaIsValid());  // the snapshot keeps the alpha channel
        ASSERT_FALSE(edited.host.hints.empty());
        EXPECT_EQ(edited.host.hints.back(), c.hint);
    }
}

TEST(DocCommands, AlphaFromLightnessTakesNoSnapshot)
{
    Edited edited;
    CLumoraDoc& doc = edited.doc;
    // Black at (0, 0) and white at (1, 0) give the extremes for comparing the alpha that results.
    doc.image->SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
    doc.image->SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});
    ASSERT_TRUE(doc.OnCommand(ID_ALPHA_FROM_LIGHTNESS));
    ASSERT_TRUE(doc.image->AlphaIsValid());
    ASSERT_TRUE(doc.image->AlphaGet(0, 0) > doc.image->AlphaGet(1, 0));  // dark pixels become opaque
    // No snapshot is taken, and the image stays at 24 bits, with the alpha channel added
    // alongside.
    ASSERT_EQ(int{doc.undoPos}, 0);
    ASSERT_EQ(doc.image->GetBpp(), WORD{24});
}

TEST(DocCommands, PseudoColorsMakeAHuePalette)
{
    Edited edited;
    // Pseudo colours turn the image into 8 bits with a palette that is not grey, while the
    // snapshot keeps the 24-bit original.
    ASSERT_TRUE(edited.doc.OnCommand(ID_FILTER_PSEUDO_COLORS));
    ASSERT_EQ(edited.doc.image->GetBpp(), WORD{8});
    ASSERT_FALSE(edited.doc.image->IsGrayScale());
    ASSERT_EQ(int{edited.doc.undoPos}, 1);
    ASSERT_EQ(edited.doc.undoRing[0]->GetBpp(), WORD{24});
}

TEST(DocCommands, SplitsOpenNumberedDocuments)
{
    using Titles = std::vector<std::string>;
    const struct {
        const char* name;
        int command;
        Titles titles;
    } cases[] = {
        {"rgb", ID_SPLIT_RGB, Titles{"Red Channel 5 from a.bmp", "Green Channel 5 from a.bmp", "Blue Channel 5 from a.bmp"}},
        {"hsl", ID_SPLIT_HSL,
         Titles{"Hue Channel 5 from a.bmp", "Saturation Channel 5 from a.bmp", "Lightness Channel 5 from a.bmp"}},
        {"yiq", ID_SPLIT_YIQ, Titles{"Y Channel 5 from a.bmp", "I Channel 5 from a.bmp", "Q Channel 5 from a.bmp"}},
        {"cmyk", ID_SPLIT_CMYK,
         Titles{"C Channel 5 from a.bmp", "M Channel 5 from a.bmp", "Y Channel 5 from a.bmp", "K Channel 5 from a.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edited edited;
        // With the counter at 4, every title of one split carries 5, and the counter ends at 5, so
        // one number serves all three or four channel documents.
        edited.world.imageCounter = 4;
        ASSERT_TRUE(edited.doc.OnCommand(c.command));
        EXPECT_EQ(edited.world.imageCounter, 5);
        ASSERT_EQ(edited.world.documents.size(), c.titles.size());
        // world.documents and world.hosts match by index; each new document gets exactly one
        // image-changed hint.
        for (std::size_t i = 0; i < c.titles.size(); i++) {
            CLumoraDoc& channel = *edited.world.documents[i];
            EXPECT_EQ(channel.GetTitle(), c.titles[i]);
            EXPECT_EQ(channel.image->GetBpp(), WORD{8});
            EXPECT_EQ(edited.world.hosts[i]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
        }
        if (c.command == ID_SPLIT_RGB) {  // blue carries x
            // Document 2 is the blue channel, so its 8-bit index at (13, 2) equals the source x,
            // 13.
            EXPECT_EQ(int{edited.world.documents[2]->image->GetPixelIndex(13, 2)}, 13);
        }
        EXPECT_EQ(int{edited.doc.undoPos}, 0);  // the source is unchanged
    }
}

TEST(DocCommands, ViewSwitchesRedrawOnly)
{
    Edited edited;
    // The casts give the initializer list one element type.
    for (int id : {int(ID_VIEW_STRETCH), int(ID_VIEW_SMOOTH)}) {
        ASSERT_TRUE(edited.doc.OnCommand(id));
        CommandState state;
        // UpdateCommand handles the id and reports the switch as both enabled and checked after
        // the first toggle.
        ASSERT_TRUE(edited.doc.UpdateCommand(id, state));
        ASSERT_TRUE(state.enabled && state.checked);
        ASSERT_EQ(edited.host.hints.back(), 0);
    }
    ASSERT_TRUE(edited.doc.stretchMode && edited.doc.smoothMode);
    // A second Stretch toggles the mode back off; switching views never takes an undo snapshot.
    ASSERT_TRUE(edited.doc.OnCommand(ID_VIEW_STRETCH));
    ASSERT_FALSE(edited.doc.stretchMode);
    ASSERT_EQ(int{edited.doc.undoPos}, 0);
}

