// Printing at the image's physical size: the placed rectangle on a 600 dpi page (checked in
// the PDF Qt writes and on a raster page), and transparency flattened onto white.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <algorithm>
#include <zlib.h>

#include "app/core/viewgeometry.h"

#include "app/ui/view/printing.h"
#include "lmimage.h"

using lumora::PrintImage;

namespace {

// A red image with a black frame three pixels wide (so that it survives scaling down), of 100
// dpi unless told otherwise.
LmImage FramedImage(long width = 300, long height = 150, long dpi = 100)
{
    LmImage image(width, height, 24);
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < width; x++) {
            const bool edge = std::min({x, y, width - 1 - x, height - 1 - y}) < 3;
            image.SetPixelColor(x, y, edge ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{0, 0, 255, 0});
        }
    }
    image.SetXDPI(dpi);
    image.SetYDPI(dpi);
    return image;
}

// Every content stream of a PDF file, inflated.
QByteArray InflatedStreams(const QByteArray& pdf)
{
    QByteArray all;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype start = at + 6;
        if (pdf.mid(start, 2) == "\r\n") start += 2;
        else if (pdf.at(start) == '\n') start += 1;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0) break;
        z_stream z{};
        if (inflateInit(&z) != Z_OK) break;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.constData() + start));
        z.avail_in = static_cast<uInt>(end - start);
        QByteArray out(1 << 20, '\0');
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_SYNC_FLUSH);
        out.truncate(static_cast<qsizetype>(z.total_out));
        inflateEnd(&z);
        all += out + "\n";
        at = end + 9;
    }
    return all;
}

// Where the last image of a PDF content stream lands, in points: the current transformation
// (q/Q/cm) applied to the image's unit square when "Do" draws it.
QRectF PlacedImage(const QByteArray& content)
{
    QTransform ctm;
    QList<QTransform> saved;
    QList<double> operands;
    QRectF placed;
    for (const QByteArray& token : content.simplified().split(' ')) {
        bool number = false;
        const double value = token.toDouble(&number);
        if (number) {
            operands << value;
            continue;
        }
        if (token == "q") saved << ctm;
        else if (token == "Q" && !saved.isEmpty()) ctm = saved.takeLast();
        else if (token == "cm" && operands.size() >= 6) {
            const auto m = operands.mid(operands.size() - 6);
            ctm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * ctm;
        } else if (token == "Do") placed = ctm.mapRect(QRectF(0, 0, 1, 1));
        operands.clear();
    }
    return placed;
}

// A white page of the given size in pixels, at 600 dots per inch unless told otherwise.
QImage RasterPage(QSize size, int dotsPerMeter = 23622)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    return page;
}

// Prints image to a PDF file on A4 at 600 dpi, within the printer's margins, and returns where
// the picture lands in points, counted from the page's top-left corner, with the printable area.
QRectF PrintedOnA4(const LmImage& image, const QString& path, QRectF* printable)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    {
        QPainter painter(&printer);
        if (!PrintImage(image, painter)) return {};
    }
    const QRectF page = printer.pageLayout().fullRect(QPageLayout::Point);
    *printable = printer.pageLayout().paintRect(QPageLayout::Point);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // PDF counts y upwards from the bottom of the page.
    const QRectF placed = PlacedImage(InflatedStreams(file.readAll()));
    return QRectF(placed.left(), page.height() - placed.bottom(), placed.width(), placed.height());
}

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT

private slots:
    void placedAtPhysicalSizeInPdf();
    void placedAtPhysicalSizeOnRasterPage();
    void largeImageScaledDownToA4();
    void largeImageWholeOnRasterPage();
    void transparencyIsFlattenedOntoWhite();
    void emptyImagePrintsNothing();
};

void PrintingTest::placedAtPhysicalSizeInPdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setFullPage(true);
    {
        QPainter painter(&printer);
        QCOMPARE(printer.logicalDpiX(), 600);
        QVERIFY(PrintImage(FramedImage(), painter));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // The picture handed to the printer is the image itself, not a 1800 x 900 enlargement.
    QVERIFY(pdf.contains("/Width 300") && pdf.contains("/Height 150"));
    const QRectF placed = PlacedImage(InflatedStreams(pdf));
    const double pageHeight = printer.pageLayout().fullRect(QPageLayout::Point).height();
    // 300 x 150 pixels of 100 dpi are 3 x 1.5 inches; 100 printer pixels are 12 points.
    QCOMPARE(qRound(placed.width()), 216);
    QCOMPARE(qRound(placed.height()), 108);
    QCOMPARE(qRound(placed.left()), 12);
    QCOMPARE(qRound(pageHeight - placed.bottom()), 12);
}

void PrintingTest::placedAtPhysicalSizeOnRasterPage()
{
    QImage page = RasterPage(QSize(2000, 1100));
    {
        QPainter painter(&page);
        QVERIFY(PrintImage(FramedImage(), painter));
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    QCOMPARE(page.pixel(100, 100), black);
    QCOMPARE(page.pixel(1899, 999), black);
    QCOMPARE(page.pixel(99, 100), white);
    QCOMPARE(page.pixel(100, 99), white);
    QCOMPARE(page.pixel(1900, 999), white);
    QCOMPARE(page.pixel(1899, 1000), white);
    QCOMPARE(page.pixel(1000, 500), qRgb(255, 0, 0));
}

void PrintingTest::largeImageScaledDownToA4()
{
    // 800 x 600 pixels of 96 dpi are 600 x 450 points, wider than A4 (595 points) less its
    // margins. The page stays among the artifacts, to be looked at.
    QDir().mkpath(LUMORA_TEST_ARTIFACTS);
    QRectF printable;
    const QRectF placed =
        PrintedOnA4(FramedImage(800, 600, 96), QDir(LUMORA_TEST_ARTIFACTS).filePath("print_a4.pdf"), &printable);
    QVERIFY(!placed.isEmpty());
    const double margin = lumora::kPrintMargin * 72.0 / 600.0;
    QCOMPARE(qRound(placed.left() - printable.left()), qRound(margin));
    QCOMPARE(qRound(placed.top() - printable.top()), qRound(margin));
    // The whole picture is on the paper, with the same margin on the right as on the left.
    QVERIFY(placed.width() < 600 - 1);
    QVERIFY(placed.right() <= printable.right() - margin + 0.5);
    QVERIFY(placed.bottom() <= printable.bottom());
    QVERIFY(qAbs(placed.width() / placed.height() - 800.0 / 600.0) < 0.001);
    // The printed size is the one the geometry gives for this page.
    const RECT expected = lumora::PrintRectangle({800, 600, 96, 96},
                                                 {qRound(printable.width() * 600 / 72),
                                                  qRound(printable.height() * 600 / 72), 600, 600});
    QVERIFY(qAbs(placed.width() - (expected.right - expected.left) * 72.0 / 600.0) < 0.2);
}

void PrintingTest::largeImageWholeOnRasterPage()
{
    // A4 at 100 dpi (827 x 1169 pixels): 800 x 600 pixels of 96 dpi would need 833 x 625, more
    // than the 627 pixels between the margins, so the image is printed 627 x 470.
    QImage page = RasterPage(QSize(827, 1169), 3937);
    {
        QPainter painter(&page);
        QVERIFY(PrintImage(FramedImage(800, 600, 96), painter));
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    for (const QPoint corner : {QPoint(100, 100), QPoint(726, 100), QPoint(100, 569), QPoint(726, 569)})
        QCOMPARE(page.pixel(corner), black);
    for (const QPoint outside : {QPoint(99, 100), QPoint(727, 100), QPoint(100, 570), QPoint(727, 570)})
        QCOMPARE(page.pixel(outside), white);
    QCOMPARE(page.pixel(413, 335), qRgb(255, 0, 0));
}

void PrintingTest::transparencyIsFlattenedOntoWhite()
{
    // 100 dpi on a 100 dpi page: one printed pixel per image pixel.
    LmImage indexed(2, 1, 8);
    indexed.SetPaletteColor(0, 255, 0, 0);
    indexed.SetPaletteColor(1, 0, 0, 255);
    indexed.SetPixelIndex(0, 0, 0);
    indexed.SetPixelIndex(1, 0, 1);
    indexed.SetTransIndex(1);
    LmImage alpha(2, 1, 24);
    alpha.SetPixelColor(0, 0, RGBQUAD{0, 255, 0, 0});
    alpha.SetPixelColor(1, 0, RGBQUAD{0, 255, 0, 0});
    alpha.AlphaCreate();
    alpha.AlphaSet(0, 0, 255);
    alpha.AlphaSet(1, 0, 0);
    for (LmImage* image : {&indexed, &alpha}) {
        image->SetXDPI(100);
        image->SetYDPI(100);
        QImage page(210, 210, QImage::Format_RGB32);
        page.fill(Qt::black);
        page.setDotsPerMeterX(3937);  // 100 dpi
        page.setDotsPerMeterY(3937);
        {
            QPainter painter(&page);
            QVERIFY(PrintImage(*image, painter));
        }
        QVERIFY(page.pixel(100, 100) != qRgb(255, 255, 255));
        QCOMPARE(page.pixel(101, 100), qRgb(255, 255, 255));
    }
    // The document's image itself keeps its transparency.
    QCOMPARE(indexed.GetTransIndex(), 1L);
    QCOMPARE(indexed.GetPaletteColor(1).rgbBlue, BYTE{255});
    QVERIFY(alpha.AlphaIsValid());
}

void PrintingTest::emptyImagePrintsNothing()
{
    QImage page = RasterPage(QSize(200, 200));
    {
        QPainter painter(&page);
        QVERIFY(!PrintImage(LmImage(), painter));
    }
    QCOMPARE(page.pixel(150, 150), qRgb(255, 255, 255));
}

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
