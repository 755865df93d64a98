// Clipboard exchange through QMimeData. The BMP and PNG files are written by the library's own
// codecs from the DIB, so the clipboard carries exactly what the image holds.
#include "app/ui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <cstring>
#include <memory>

namespace {

// A BMP file consists of this 14-byte file header followed by the DIB.
constexpr int kFileHeaderSize = 14;
const char* const kBmpType = "image/bmp";
const char* const kPngType = "image/png";

QByteArray FileOfDib(const LmByteBlock& dib, DWORD format)
{
    LmByteBlock block = dib;  // CreateFromHANDLE only reads the block
    LmImage image;
    // The result is an empty array when the DIB does not load or the encode fails.
    if (!image.CreateFromHANDLE(&block)) return QByteArray();
    BYTE* buffer = nullptr;
    long size = 0;
    if (!image.Encode(buffer, size, format)) return QByteArray();
    QByteArray file(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    // Encode allocates the buffer in the library, so the library frees it once the bytes have been
    // copied into the array.
    LmImage::FreeMemory(buffer);
    return file;
}

void PutLittleEndian(BYTE* at, uint32_t value, int bytes)
{
    // Bytes are written low byte first. For example, 0x01020304 over 4 bytes gives 04 03 02 01.
    for (int i = 0; i < bytes; i++) at[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

QByteArray BmpFileOfDib(const LmByteBlock& dib) { return FileOfDib(dib, LMIMAGE_FORMAT_BMP); }

QByteArray PngFileOfDib(const LmByteBlock& dib) { return FileOfDib(dib, LMIMAGE_FORMAT_PNG); }

HANDLE DibOfBmpFile(const QByteArray& file)
{
    // The DIB is everything after the 14-byte file header. Data of 14 bytes or fewer, or data not
    // starting with BM, gives null.
    if (file.size() <= kFileHeaderSize || !file.startsWith("BM")) return nullptr;
    const auto size = static_cast<std::size_t>(file.size() - kFileHeaderSize);
    HANDLE dib = LmBlockAlloc(size);
    if (dib) std::memcpy(dib->data, file.constData() + kFileHeaderSize, size);
    return dib;
}

HANDLE DibOfImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    QImage flat(image.size(), QImage::Format_RGB888);
    if (flat.isNull()) return nullptr;
    // Drawing onto a white RGB888 image turns any pixel format into 24-bit colour and makes
    // transparent areas white.
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const uint32_t width = static_cast<uint32_t>(flat.width());
    const uint32_t height = static_cast<uint32_t>(flat.height());
    // Rows are padded to a multiple of 4 bytes. For example, width 5 needs 15 bytes, rounded up to
    // 16.
    const std::size_t stride = (std::size_t{width} * 3 + 3) & ~std::size_t{3};
    const std::size_t headerSize = sizeof(BITMAPINFOHEADER);
    HANDLE dib = LmBlockAlloc(headerSize + stride * height);
    if (!dib) return nullptr;
    // The header size is 40, the size of BITMAPINFOHEADER. A positive height marks the DIB as
    // bottom-up.
    PutLittleEndian(dib->data, headerSize, 4);
    PutLittleEndian(dib->data + 4, width, 4);
    PutLittleEndian(dib->data + 8, height, 4);
    PutLittleEndian(dib->data + 12, 1, 2);  // planes
    PutLittleEndian(dib->data + 14, 24, 2);  // bits per pixel; compression and the rest stay 0
    for (uint32_t y = 0; y < height; y++) {
        // Because the DIB is bottom-up, DIB row y takes image row height-1-y.
        const uchar* in = flat.constScanLine(static_cast<int>(height - 1 - y));
        BYTE* out = dib->data + headerSize + stride * y;
        for (uint32_t x = 0; x < width; x++, in += 3, out += 3) {
            out[0] = in[2];  // DIB pixels are blue, green, red
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return dib;
}

bool PutDibOnClipboard(const LmByteBlock& dib)
{
    const QByteArray bmp = BmpFileOfDib(dib);
    // Only the BMP is required. The PNG is added even when its encode yields an empty array.
    if (bmp.isEmpty()) return false;
    auto data = std::make_unique<QMimeData>();
    data->setData(kBmpType, bmp);
    data->setData(kPngType, PngFileOfDib(dib));
    // The clipboard takes ownership of the mime data, so the unique_ptr releases it.
    QApplication::clipboard()->setMimeData(data.release());
    return true;
}

bool ClipboardHoldsImage()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && (data->hasFormat(kBmpType) || data->hasImage());
}

HANDLE ClipboardDib()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return nullptr;
    if (data->hasFormat(kBmpType))
        if (HANDLE dib = DibOfBmpFile(data->data(kBmpType))) return dib;
    return data->hasImage() ? DibOfImage(qvariant_cast<QImage>(data->imageData())) : nullptr;
}
