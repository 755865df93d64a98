// Images through the clipboard: Copy offers the DIB as a BMP file and a PNG file; Paste takes
// either, or any image Qt holds, back as a packed DIB the library reads.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtEndian>
#include <QTest>

#include "app/ui/clipboard.h"

namespace {

// A small image whose every pixel differs, so that a flipped or shifted copy shows.
LmImage Pattern()
{
    // Pixel (x, y) gets red 10x, green 60y and blue x + 7y, so the blue values 0–4, 7–11 and 14–18
    // are all different. For example, (4, 2) is red 40, green 120, blue 18.
    LmImage image(5, 3, 24);
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < 5; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(10 * x), BYTE(60 * y), BYTE(x + 7 * y), 0});
    return image;
}

// Both sizes must match before any pixel is read. After that, only the three colour bytes are
// compared, so the fourth byte of RGBQUAD never decides a result.
bool SamePixels(LmImage& a, LmImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (long y = 0; y < long(a.GetHeight()); y++)
        for (long x = 0; x < long(a.GetWidth()); x++) {
            const RGBQUAD p = a.GetPixelColor(x, y, false), q = b.GetPixelColor(x, y, false);
            if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
        }
    return true;
}

// The image a packed DIB block holds; the block is freed.
LmImage FromDib(HANDLE dib)
{
    LmImage image;
    // The return value is not checked here, so a refused block shows up later, when the caller
    // compares sizes or pixels.
    image.CreateFromHANDLE(dib);
    // The block is freed before the image is used, so the test relies on CreateFromHANDLE keeping
    // its own pixels.
    LmBlockFree(dib);
    return image;
}

}  // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void bmpFileCarriesTheDib();
    void pngFileShowsTheSamePicture();
    void qtImagesBecomeBottomUpDibs();
    void notABmpFileGivesNothing();
    void copyAndPasteThroughTheClipboard();
    void pasteTakesImagesOfOtherPrograms();
};

void ClipboardTest::bmpFileCarriesTheDib()
{
    LmImage image = Pattern();
    HANDLE dib = image.CopyToHandle();
    // The handle is freed right after the call, so the returned file must hold its own bytes.
    const QByteArray file = BmpFileOfDib(*dib);
    LmBlockFree(dib);
    // A BMP file starts with "BM", followed by the whole file length as a little-endian 32-bit
    // value at offset 2.
    QVERIFY(file.startsWith("BM"));
    const auto declared = qFromLittleEndian<quint32>(file.constData() + 2);
    QCOMPARE(qsizetype(declared), file.size());
    // A round trip through the file must give back every pixel of Pattern.
    LmImage back = FromDib(DibOfBmpFile(file));
    QVERIFY(SamePixels(back, image));
}

void ClipboardTest::pngFileShowsTheSamePicture()
{
    LmImage image = Pattern();
    HANDLE dib = image.CopyToHandle();
    const QImage png = QImage::fromData(PngFileOfDib(*dib), "PNG");
    LmBlockFree(dib);
    QCOMPARE(png.size(), QSize(5, 3));
    // Row 0 of the picture on screen is the library's top row, y = height - 1.
    const RGBQUAD topLeft = image.GetPixelColor(0, 2);
    QCOMPARE(png.pixelColor(0, 0), QColor(topLeft.rgbRed, topLeft.rgbGreen, topLeft.rgbBlue));
    const RGBQUAD bottomRight = image.GetPixelColor(4, 0);
    QCOMPARE(png.pixelColor(4, 2), QColor(bottomRight.rgbRed, bottomRight.rgbGreen, bottomRight.rgbBlue));
}

void ClipboardTest::qtImagesBecomeBottomUpDibs()
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(1, 0, QColor(0, 255, 0));
    picture.setPixelColor(2, 0, QColor(0, 0, 0, 0));  // transparent: white underneath
    picture.setPixelColor(0, 1, QColor(1, 2, 3));
    picture.setPixelColor(1, 1, QColor(4, 5, 6));
    picture.setPixelColor(2, 1, QColor(7, 8, 9));
    LmImage image = FromDib(DibOfImage(picture));
    QCOMPARE(image.GetWidth(), 3u);
    QCOMPARE(image.GetBpp(), WORD{24});
    // With a height of 2, Qt's top row 0 becomes the library's row 1. Qt's red (0, 0) is read at
    // (0, 1), and the transparent pixel is read at (2, 1) as white, with red and blue both 255.
    QCOMPARE(image.GetPixelColor(0, 1).rgbRed, BYTE{255});
    QCOMPARE(image.GetPixelColor(1, 1).rgbGreen, BYTE{255});
    QCOMPARE(image.GetPixelColor(2, 1).rgbBlue, BYTE{255});
    QCOMPARE(image.GetPixelColor(2, 1).rgbRed, BYTE{255});
    // Qt's bottom row 1, with colour (7, 8, 9), becomes the library's row 0.
    QCOMPARE(image.GetPixelColor(2, 0).rgbRed, BYTE{7});
    QCOMPARE(image.GetPixelColor(2, 0).rgbBlue, BYTE{9});
    // A null QImage gives a null handle instead of an empty block.
    QVERIFY(!DibOfImage(QImage()));
}

void ClipboardTest::notABmpFileGivesNothing()
{
    // Empty input, a bare two-byte "BM", and text that does not start with "BM" each give a null
    // handle.
    QVERIFY(!DibOfBmpFile(QByteArray()));
    QVERIFY(!DibOfBmpFile("BM"));
    QVERIFY(!DibOfBmpFile(QByteArray("PNG-and-then-some-bytes")));
    // A damaged DIB is the library's to refuse.
    LmImage image;
    // These 32 bytes get past DibOfBmpFile and yield a block. The 0xff header inside it is then
    // refused by CreateFromHANDLE, and the block still has to be freed.
    HANDLE dib = DibOfBmpFile(QByteArray("BM") + QByteArray(30, '\xff'));
    QVERIFY(dib);
    QVERIFY(!image.CreateFromHANDLE(dib));
    LmBlockFree(dib);
}

void ClipboardTest::copyAndPasteThroughTheClipboard()
{
    LmImage image = Pattern();
    HANDLE dib = image.CopyToHandle();
    // The block is freed right after, so the clipboard must keep its own copy of the image.
    QVERIFY(PutDibOnClipboard(*dib));
    LmBlockFree(dib);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat("image/bmp"));
    QVERIFY(data->hasFormat("image/png"));
    QVERIFY(ClipboardHoldsImage());
    LmImage pasted = FromDib(ClipboardDib());
    QVERIFY(SamePixels(pasted, image));

    // Text replaces the image, after which neither the check nor the paste finds a picture.
    QApplication::clipboard()->setText("no picture");
    QVERIFY(!ClipboardHoldsImage());
    QVERIFY(!ClipboardDib());
}

void ClipboardTest::pasteTakesImagesOfOtherPrograms()
{
    // The picture is placed through Qt's own setImage, with neither BMP nor PNG bytes. The fill is
    // uniform, so the pixel (3, 3) check holds whatever the row order.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    QApplication::clipboard()->setImage(picture);
    QVERIFY(ClipboardHoldsImage());
    LmImage pasted = FromDib(ClipboardDib());
    QCOMPARE(pasted.GetWidth(), 4u);
    QCOMPARE(pasted.GetPixelColor(3, 3).rgbGreen, BYTE{20});
}

QTEST_MAIN(ClipboardTest)
#include "clipboard_test.moc"
