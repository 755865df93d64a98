// Screenshots for the X session test (tests/app/xvfb_session.sh): grabs the whole screen of the
// X display, saves it as a PNG file and reports what the script checks: the screen's size, the
// number of colours it shows (a blank screen shows one or two), and, with --find RRGGBB, the box
// of the pixels of exactly that colour, which is how the script finds a picture on the screen.
// Output: "WIDTH HEIGHT COLOURS", then with --find a line "X Y WIDTH HEIGHT" when the colour is
// there. Exit status 1 when the screen cannot be grabbed or saved, 2 for a usage error.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <cstdio>

namespace {

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y++) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++) colours.insert(row[x] | 0xFF000000u);
    }
    return static_cast<int>(colours.size());
}

QRect BoxOf(const QImage& image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); y++) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            if ((row[x] | 0xFF000000u) == colour) box |= QRect(x, y, 1, 1);
    }
    return box;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    const bool find = arguments.size() == 3 && arguments[1] == "--find";
    bool hex = false;
    const QRgb wanted = find ? (arguments[2].toUInt(&hex, 16) | 0xFF000000u) : 0;
    if ((arguments.size() != 1 && !find) || (find && !hex)) {
        std::fprintf(stderr, "usage: app_screen_grab OUT.png [--find RRGGBB]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    if (shot.isNull() || !shot.save(arguments[0])) {
        std::fprintf(stderr, "app_screen_grab: cannot grab the screen into %s\n", qPrintable(arguments[0]));
        return 1;
    }
    std::printf("%d %d %d\n", shot.width(), shot.height(), DistinctColours(shot));
    if (find) {
        const QRect box = BoxOf(shot, wanted);
        if (!box.isEmpty()) std::printf("%d %d %d %d\n", box.x(), box.y(), box.width(), box.height());
    }
    return 0;
}
