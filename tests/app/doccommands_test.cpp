// The document's direct commands: crop, transparency, alpha channel, pseudo colours, the channel
// splits into new documents, the view switches and the tools, each with its undo snapshot (or
// none) and its view update.
#include <QTest>

#include "commandtable.h"
#include "fakehost.h"

namespace {

// A 20 x 10 true-colour image whose pixels carry their own coordinates (blue x, green y).
struct Edited {
    // The members are built in declaration order and each initializer takes the one above it, so
    // world must come before host and host before doc.
    FakeHost::World world;
    FakeHost host{world};
    CLumoraDoc doc{host};
    Edited()
    {
        // 24 bits give each pixel its own blue, green and red bytes; 20 columns and 10 rows both
        // fit in a byte, so every coordinate survives unchanged.
        doc.image = std::make_unique<LmImage>(20, 10, 24);
        for (long y = 0; y < 10; y++)
            for (long x = 0; x < 20; x++) doc.image->SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), 90, 0});
        doc.SetTitle("a.bmp");
    }
    // Reads back which source pixel now sits at (x, y); after cropping columns 2..10 and rows
    // 3..6, Origin(0, 0) gives (2, 3).
    QPoint Origin(long x, long y) const
    {
        const RGBQUAD c = doc.image->GetPixelColor(x, y);
        return QPoint(c.rgbBlue, c.rgbGreen);
    }
};

}  // namespace

class DocCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void cropTakesTheSelectedBox();
    void cropTakesTheShiftRectangle();
    void transparencyCommands();
    void alphaCommands_data();
    void alphaCommands();
    void alphaFromLightnessTakesNoSnapshot();
    void pseudoColorsMakeAHuePalette();
    void splitsOpenNumberedDocuments_data();
    void splitsOpenNumberedDocuments();
    void viewSwitchesRedrawOnly();
};

void DocCommandsTest::cropTakesTheSelectedBox()
{
    Edited edited;
    // RECT is left, top, right, bottom, with top above bottom in the image's rows: width 11 - 2 =
    // 9 and height 7 - 3 = 4, which the checks below expect.
    edited.doc.image->SelectionAddRect(RECT{2, 7, 11, 3});  // columns 2..10, rows 3..6
    QVERIFY(edited.doc.OnCommand(ID_IMAGE_CROP));
    QCOMPARE(edited.doc.image->GetWidth(), 9u);
    QCOMPARE(edited.doc.image->GetHeight(), 4u);
    QCOMPARE(edited.Origin(0, 0), QPoint(2, 3));
    QCOMPARE(edited.Origin(8, 3), QPoint(10, 6));
    // Crop takes one undo snapshot and sends HINT_IMAGE_CHANGED because the size changed; the size
    // pane reads width x height x bpp.
    QCOMPARE(int{edited.doc.undoPos}, 1);
    QCOMPARE(edited.host.hints.back(), HINT_IMAGE_CHANGED);
    QCOMPARE(edited.world.statusPanes[kPaneSize], std::string("(9x4x24)"));
}

// The outline is in top-down rows; an unrotated rectangle crops the same pixels as its box.
void DocCommandsTest::cropTakesTheShiftRectangle()
{
    Edited edited;
    const POINT outline[5] = {{4, 2}, {12, 2}, {12, 7}, {4, 7}, {4, 2}};
    // The five points close the outline by repeating the first; selPointCount says how many
    // entries of selPoints count, and selIsRectangle marks the outline as the shift rectangle.
    std::copy(std::begin(outline), std::end(outline), edited.doc.selPoints);
    edited.doc.selPointCount = 5;
    edited.doc.selIsRectangle = true;
    // The same area as the outline in the image's bottom-up rows: width 12 - 4 = 8, height 7 - 2 =
    // 5.
    edited.doc.image->SelectionAddRect(RECT{4, 7, 12, 2});
    QVERIFY(edited.doc.OnCommand(ID_IMAGE_CROP));
    QCOMPARE(edited.doc.image->GetWidth(), 8u);
    QCOMPARE(edited.doc.image->GetHeight(), 5u);
    // Row 4 is the top of the 5-row result; its source row 7 is the outline's top y of 2 turned
    // round in a 10-row image.
    QCOMPARE(edited.Origin(0, 4), QPoint(4, 10 - 1 - 2));  // the outline's top-left corner
}

void DocCommandsTest::transparencyCommands()
{
    Edited edited;
    CLumoraDoc& doc = edited.doc;
    const CommandInfo& remove = *FindCommand(ID_IMAGE_REMOVE_TRANSPARENCY);
    QVERIFY(!doc.RuleAllows(remove));
    // An 8-bit palette image can name one index as transparent; with index 7 set, the rule allows
    // the command.
    doc.image->DecreaseBpp(8, false);
    doc.image->SetTransIndex(7);
    QVERIFY(doc.RuleAllows(remove));
    QVERIFY(doc.OnCommand(ID_IMAGE_REMOVE_TRANSPARENCY));
    // -1 means no transparent index; the command takes a snapshot but sends hint 0, not
    // HINT_IMAGE_CHANGED.
    QCOMPARE(doc.image->GetTransIndex(), -1L);
    QCOMPARE(int{doc.undoPos}, 1);
    QCOMPARE(edited.host.hints.back(), 0);

    QVERIFY(doc.OnCommand(ID_IMAGE_SET_TRANSPARENCY));
    QVERIFY(doc.pickTransparent);
    QCOMPARE(int{doc.undoPos}, 1);  // arming the pick changes nothing yet
}

void DocCommandsTest::alphaCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("alphaAfter");
    // alphaAt is read only where alphaAfter is true, so -1 fills the rows that leave no alpha
    // channel.
    QTest::addColumn<int>("alphaAt");
    QTest::addColumn<int>("hint");
    QTest::newRow("remove") << int(ID_ALPHA_REMOVE) << false << -1 << 0;
    // Invert turns the uniform alpha of 40 set below into 255 - 40 = 215; only Strip reports
    // HINT_IMAGE_CHANGED, while Remove and Invert send hint 0.
    QTest::newRow("invert") << int(ID_ALPHA_INVERT) << true << 255 - 40 << 0;
    QTest::newRow("strip") << int(ID_ALPHA_STRIP) << false << -1 << HINT_IMAGE_CHANGED;
}

void DocCommandsTest::alphaCommands()
{
    QFETCH(int, command);
    QFETCH(bool, alphaAfter);
    QFETCH(int, alphaAt);
    QFETCH(int, hint);
    Edited edited;
    CLumoraDoc& doc = edited.doc;
    QVERIFY(!doc.RuleAllows(*FindCommand(command)));  // no alpha channel yet
    doc.image->AlphaCreate();
    doc.image->AlphaSet(40);
    QVERIFY(doc.RuleAllows(*FindCommand(command)));
    QVERIFY(doc.OnCommand(command));
    QCOMPARE(doc.image->AlphaIsValid(), alphaAfter);
    if (alphaAfter) QCOMPARE(int{doc.image->AlphaGet(3, 3)}, alphaAt);
    QVERIFY(doc.undoRing[0]->AlphaIsValid());  // the snapshot keeps the alpha channel
    QCOMPARE(edited.host.hints.back(), hint);
}

void DocCommandsTest::alphaFromLightnessTakesNoSnapshot()
{
    Edited edited;
    CLumoraDoc& doc = edited.doc;
    doc.image->SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
    doc.image->SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});
    QVERIFY(doc.OnCommand(ID_ALPHA_FROM_LIGHTNESS));
    QVERIFY(doc.image->AlphaIsValid());
    QVERIFY(doc.image->AlphaGet(0, 0) > doc.image->AlphaGet(1, 0));  // dark pixels become opaque
    // The alpha channel is added without an undo snapshot, and the colour depth stays 24.
    QCOMPARE(int{doc.undoPos}, 0);
    QCOMPARE(doc.image->GetBpp(), WORD{24});
}

void DocCommandsTest::pseudoColorsMakeAHuePalette()
{
    Edited edited;
    QVERIFY(edited.doc.OnCommand(ID_FILTER_PSEUDO_COLORS));
    // Pseudo colours leave an 8-bit image whose palette is not grey, while the snapshot keeps the
    // 24-bit original.
    QCOMPARE(edited.doc.image->GetBpp(), WORD{8});
    QVERIFY(!edited.doc.image->IsGrayScale());
    QCOMPARE(int{edited.doc.undoPos}, 1);
    QCOMPARE(edited.doc.undoRing[0]->GetBpp(), WORD{24});
}

void DocCommandsTest::splitsOpenNumberedDocuments_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("titles");
    // Every title is "<channel> Channel <n> from <source title>" with one number n for the whole
    // split; CMYK yields four documents, the others three.
    QTest::newRow("rgb") << int(ID_SPLIT_RGB)
                         << QStringList{"Red Channel 5 from a.bmp", "Green Channel 5 from a.bmp", "Blue Channel 5 from a.bmp"};
    QTest::newRow("hsl") << int(ID_SPLIT_HSL)
                         << QStringList{"Hue Channel 5 from a.bmp", "Saturation Channel 5 from a.bmp",
                                        "Lightness Channel 5 from a.bmp"};
    QTest::newRow("yiq") << int(ID_SPLIT_YIQ)
                         << QStringList{"Y Channel 5 from a.bmp", "I Channel 5 from a.bmp", "Q Channel 5 from a.bmp"};
    QTest::newRow("cmyk") << int(ID_SPLIT_CMYK)
                          << QStringList{"C Channel 5 from a.bmp", "M Channel 5 from a.bmp", "Y Channel 5 from a.bmp",
                                         "K Channel 5 from a.bmp"};
}

void DocCommandsTest::splitsOpenNumberedDocuments()
{
    QFETCH(int, command);
    QFETCH(QStringList, titles);
    Edited edited;
    // With the counter at 4 the split uses 5 for each of its channels and leaves the counter at 5,
    // one step per split rather than per channel.
    edited.world.imageCounter = 4;
    QVERIFY(edited.doc.OnCommand(command));
    QCOMPARE(edited.world.imageCounter, 5);
    QCOMPARE(edited.world.documents.size(), std::size_t(titles.size()));
    for (qsizetype i = 0; i < titles.size(); i++) {
        // world.documents and world.hosts are in the same order, one new host per channel, each
        // sent exactly one HINT_IMAGE_CHANGED.
        CLumoraDoc& channel = *edited.world.documents[std::size_t(i)];
        QCOMPARE(QString::fromStdString(channel.GetTitle()), titles[i]);
        QCOMPARE(channel.image->GetBpp(), WORD{8});
        QCOMPARE(edited.world.hosts[std::size_t(i)]->hints, std::vector<int>{HINT_IMAGE_CHANGED});
    }
    if (command == ID_SPLIT_RGB)  // blue carries x
        QCOMPARE(int{edited.world.documents[2]->image->GetPixelIndex(13, 2)}, 13);
    QCOMPARE(int{edited.doc.undoPos}, 0);  // the source is unchanged
}

void DocCommandsTest::viewSwitchesRedrawOnly()
{
    Edited edited;
    for (int id : {int(ID_VIEW_STRETCH), int(ID_VIEW_SMOOTH)}) {
        // Each view switch toggles its mode and reports itself enabled and checked, sending only
        // hint 0 since the pixels are untouched.
        QVERIFY(edited.doc.OnCommand(id));
        CommandState state;
        QVERIFY(edited.doc.UpdateCommand(id, state));
        QVERIFY(state.enabled && state.checked);
        QCOMPARE(edited.host.hints.back(), 0);
    }
    QVERIFY(edited.doc.stretchMode && edited.doc.smoothMode);
    QVERIFY(edited.doc.OnCommand(ID_VIEW_STRETCH));
    QVERIFY(!edited.doc.stretchMode);
    QCOMPARE(int{edited.doc.undoPos}, 0);
}

QTEST_GUILESS_MAIN(DocCommandsTest)
#include "doccommands_test.moc"
