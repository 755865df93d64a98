// The Palette dialog: the read-out under the pointer, editing an entry and its alpha byte through
// the colour dialog, loading and saving files with their messages, the load option handed back at
// OK, the painted grid, and the Palette command enabled exactly while the image has a palette.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/commandrouter.h"
#include "app/ui/palettedialog.h"
#include "core/fakehost.h"

using lumora::PaletteEditor;
using lumora::PaletteLoadOption;

class PaletteDialogTest : public QObject {
    Q_OBJECT

private slots:
    void readoutFollowsThePointer();
    void doubleClickEditsColourOrAlpha();
    void loadAndSaveWithMessages();
    void okHandsBackTheLoadOption();
    void gridShowsTheEntries();
    void commandEnabledOnlyWithAPalette();
};

namespace {

// 16 entries, entry i being (16i, 255 - 16i, 8i) with alpha 200 + i.
PaletteEditor SixteenEntries()
{
    // RGBQUAD stores blue first, so each entry gets blue 8i, green 255 - 16i and red 16i. For
    // example, entry 5 is red 80, green 175, blue 40 and alpha 205.
    RGBQUAD entries[16];
    for (int i = 0; i < 16; i++) entries[i] = RGBQUAD{BYTE(8 * i), BYTE(255 - 16 * i), BYTE(16 * i), BYTE(200 + i)};
    return PaletteEditor(entries, 16);
}

QPoint CellCentre(int index)
{
    // The point is the midpoint of the cell's edges, with integer division. The readout and
    // double-click tests use it to hit one exact entry.
    const lumora::PaletteCell cell = PaletteEditor::CellOf(index);
    return QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
}

}  // namespace

void PaletteDialogTest::readoutFollowsThePointer()
{
    CPaletteDialog dialog(SixteenEntries());
    // Before any pointer move, the readout shows index 0 with all four channels zero, in its "="
    // form.
    QCOMPARE(dialog.Readout()->text(), QStringLiteral(" I = 0, RGBA = (0,0,0,0)"));
    dialog.PointerMovedTo(CellCentre(5));
    QCOMPARE(dialog.Readout()->text(), QStringLiteral(" I : 5, RGBA : 80, 175, 40, 205"));
    // A point at (300, 5) leaves the readout on the last cell it showed, entry 5.
    dialog.PointerMovedTo(QPoint(300, 5));
    QCOMPARE(dialog.Readout()->text(), QStringLiteral(" I : 5, RGBA : 80, 175, 40, 205"));
    dialog.PointerMovedTo(CellCentre(16));  // beyond the entries: no cell
    QCOMPARE(dialog.Readout()->text(), QStringLiteral(" I : 5, RGBA : 80, 175, 40, 205"));
}

void PaletteDialogTest::doubleClickEditsColourOrAlpha()
{
    CPaletteDialog dialog(SixteenEntries());
    QColor offered;
    std::optional<QColor> answer;
    dialog.chooseColor = [&](QColor start) {
        offered = start;
        return answer;
    };
    // Cancel changes nothing.
    QTest::mouseDClick(dialog.Grid(), Qt::LeftButton, {}, CellCentre(2));
    // The colour dialog is offered the entry's own RGB: entry 2 is red 32, green 223 and blue 16.
    QCOMPARE(offered, QColor(32, 223, 16));
    QVERIFY(!dialog.Editor().changed);

    answer = QColor(1, 2, 3);
    QTest::mouseDClick(dialog.Grid(), Qt::LeftButton, {}, CellCentre(2));
    QCOMPARE(dialog.Editor().Entry(2).rgbRed, BYTE(1));
    QCOMPARE(dialog.Editor().Entry(2).rgbBlue, BYTE(3));
    QVERIFY(dialog.Editor().changed);
    // Choosing a colour also selects the double-clicked cell.
    QCOMPARE(dialog.Editor().selected, 2);

    dialog.EditAlphaBox()->click();
    QVERIFY(dialog.Editor().editAlpha);
    answer = QColor(200, 10, 10);
    QTest::mouseDClick(dialog.Grid(), Qt::LeftButton, {}, CellCentre(9));
    // In alpha mode, entry 9's alpha of 209 is offered as an equal grey.
    QCOMPARE(offered, QColor(209, 209, 209));  // the grey of the alpha byte
    // The red of the chosen colour becomes the alpha byte.
    QCOMPARE(dialog.Editor().Entry(9).rgbReserved, BYTE(200));
    // The colour itself is left alone, so red stays at 16 × 9 = 144.
    QCOMPARE(dialog.Editor().Entry(9).rgbRed, BYTE(144));
}

void PaletteDialogTest::loadAndSaveWithMessages()
{
    QTemporaryDir dir;
    CPaletteDialog dialog(SixteenEntries());
    QStringList shown;
    QString path;
    dialog.showMessage = [&](const QString& text) { shown << text; };
    dialog.choosePath = [&](bool) { return path; };

    path = dir.filePath(QStringLiteral("saved.pal"));
    dialog.SavePalette();
    // Saving sixteen entries gives a 92-byte file with no message and clears the changed flag.
    QCOMPARE(QFileInfo(path).size(), 92);
    QVERIFY(shown.isEmpty());
    QVERIFY(!dialog.Editor().changed);

    path = dir.filePath(QStringLiteral("four.pal"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This text palette lists four entries while the dialog holds sixteen.
        file.write("JASC-PAL\n0100\n4\n9 9 9\n8 8 8\n7 7 7\n6 6 6\n");
    }
    dialog.LoadPalette();
    // The count mismatch only warns. Loading still goes ahead, and entry 3 takes the fourth line's
    // values of 6.
    QCOMPARE(shown, QStringList{QStringLiteral("Warning: numcolors doesn't match")});
    QVERIFY(dialog.Editor().changed);
    QCOMPARE(dialog.Editor().Entry(3).rgbGreen, BYTE(6));

    shown.clear();
    path = dir.filePath(QStringLiteral("junk.pal"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("GIF89a not a palette");
    }
    dialog.LoadPalette();
    // Contents the loader does not recognise give this one message.
    QCOMPARE(shown, QStringList{QStringLiteral("Unknown contents!")});

    shown.clear();
    path.clear();  // a cancelled file dialog does nothing
    dialog.LoadPalette();
    dialog.SavePalette();
    QVERIFY(shown.isEmpty());

    path = dir.filePath(QStringLiteral("no/such/folder.pal"));
    dialog.SavePalette();
    // A path in a folder that does not exist gives exactly one message; its text is not checked.
    QCOMPARE(shown.size(), 1);
}

void PaletteDialogTest::okHandsBackTheLoadOption()
{
    const PaletteLoadOption options[] = {PaletteLoadOption::MaintainIndexes, PaletteLoadOption::NearestColor,
                                         PaletteLoadOption::ErrorDiffusion};
    for (PaletteLoadOption option : options) {
        CPaletteDialog dialog(SixteenEntries());
        // Every new dialog starts with MaintainIndexes checked, whatever option was accepted
        // before.
        QVERIFY(dialog.OptionButton(PaletteLoadOption::MaintainIndexes)->isChecked());
        dialog.OptionButton(option)->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Accepting copies the checked radio button into the editor's load option.
        QCOMPARE(dialog.Editor().loadOption, option);
        QVERIFY(!dialog.Editor().changed);  // OK after looking only: nothing to apply
    }
}

void PaletteDialogTest::gridShowsTheEntries()
{
    CPaletteDialog dialog(SixteenEntries());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QImage grid = dialog.Grid()->grab().toImage();
    // With alpha editing off, each cell centre is painted in its entry's RGB: first, middle and
    // last entries.
    for (int i : {0, 7, 15}) {
        const RGBQUAD e = dialog.Editor().Entry(i);
        QCOMPARE(grid.pixelColor(CellCentre(i)), QColor(e.rgbRed, e.rgbGreen, e.rgbBlue));
    }
    QVERIFY(grid.pixelColor(CellCentre(16)) != QColor(0, 0, 0));  // no cell beyond the entries
    dialog.EditAlphaBox()->click();
    grid = dialog.Grid()->grab().toImage();
    // With alpha editing on, cell 7 is painted as the grey of its alpha byte, 200 + 7 = 207.
    QCOMPARE(grid.pixelColor(CellCentre(7)), QColor(207, 207, 207));
    dialog.grab().save(QStringLiteral(LUMORA_TEST_ARTIFACTS "/palettedialog.png"));
}

void PaletteDialogTest::commandEnabledOnlyWithAPalette()
{
    CommandRouter router;
    RegisterPaletteCommand(router);
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    CommandContext context;
    context.document = &doc;
    // A document without an image leaves the Palette command disabled.
    QVERIFY(!router.Evaluate(ID_VIEW_PALETTE, context).enabled);
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        doc.image = std::make_unique<LmImage>(4, 4, bits);
        // The command is enabled for 1-, 4- and 8-bit images and disabled only for the 24-bit one.
        QCOMPARE(router.Evaluate(ID_VIEW_PALETTE, context).enabled, bits != 24);
    }
}

QTEST_MAIN(PaletteDialogTest)
#include "palettedialog_test.moc"
