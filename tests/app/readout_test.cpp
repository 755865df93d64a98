// The status bar's pixel readout: coordinates counted from the top row, the palette index, the
// colour and the alpha taken from the alpha plane or the palette, and the blank outside.
#include <QTest>

#include "lmimage.h"
#include "readout.h"

using lumora::PixelReadout;

class ReadoutTest : public QObject {
    Q_OBJECT

private slots:
    void trueColourWithAlphaPlane();
    void trueColourWithoutAlphaIsOpaque();
    void indexedShowsPaletteAlpha();
    void outsideIsOneSpace_data();
    void outsideIsOneSpace();
    void emptyImageIsOneSpace();
};

void ReadoutTest::trueColourWithAlphaPlane()
{
    LmImage image(5, 4, 24);
    // Top row y = 0 is library row 3.
    image.SetPixelColor(2, 3, RGBQUAD{30, 20, 10, 0});
    image.AlphaCreate();
    image.AlphaSet(2, 3, 77);
    QCOMPARE(PixelReadout(image, 2, 0), std::string("x: 2 y: 0  idx: 0  RGBA: (10, 20, 30, 77)"));
}

void ReadoutTest::trueColourWithoutAlphaIsOpaque()
{
    LmImage image(5, 4, 24);
    image.SetPixelColor(4, 0, RGBQUAD{3, 2, 1, 0});
    QCOMPARE(PixelReadout(image, 4, 3), std::string("x: 4 y: 3  idx: 0  RGBA: (1, 2, 3, 255)"));
}

void ReadoutTest::indexedShowsPaletteAlpha()
{
    LmImage image(3, 3, 8);
    image.SetPaletteColor(7, 200, 100, 50, 33);
    image.SetPixelIndex(1, 1, 7);
    QCOMPARE(PixelReadout(image, 1, 1), std::string("x: 1 y: 1  idx: 7  RGBA: (200, 100, 50, 33)"));
    // With an alpha plane the plane wins over the palette.
    image.AlphaCreate();
    image.AlphaSet(1, 1, 9);
    QCOMPARE(PixelReadout(image, 1, 1), std::string("x: 1 y: 1  idx: 7  RGBA: (200, 100, 50, 9)"));
}

void ReadoutTest::outsideIsOneSpace_data()
{
    QTest::addColumn<long>("x");
    QTest::addColumn<long>("y");
    QTest::newRow("left") << -1L << 0L;
    QTest::newRow("above") << 0L << -1L;
    QTest::newRow("right") << 5L << 0L;
    QTest::newRow("below") << 0L << 4L;
    QTest::newRow("far away") << 100000L << -100000L;
}

void ReadoutTest::outsideIsOneSpace()
{
    QFETCH(long, x);
    QFETCH(long, y);
    LmImage image(5, 4, 24);
    QCOMPARE(PixelReadout(image, x, y), std::string(" "));
}

void ReadoutTest::emptyImageIsOneSpace()
{
    LmImage image;
    QCOMPARE(PixelReadout(image, 0, 0), std::string(" "));
}

QTEST_APPLESS_MAIN(ReadoutTest)
#include "readout_test.moc"
