// Makes an image, saves it to memory as BMP and reads it back through the public header only; then
// saves it as JPEG and reads that with the public JPEG codec class, as a program that shows the
// camera data of a file does. Text, TIFF and a metafile (the file named by the first argument)
// go through the libraries the installed library opens on first use.
#include <formats/exif.h>
#include <formats/jpg.h>
#include <lmimage.h>

#include <cstdio>

namespace {

bool ReadsBackAsJpeg(LmImage& image)
{
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, LMIMAGE_FORMAT_JPG)) return false;
    LmMemFile stream(data, static_cast<DWORD>(size));
    LmImageJPG jpg;
    const bool read = jpg.Decode(&stream) && !jpg.m_exifinfo.IsExif && jpg.m_exifinfo.Width == 8;
    LmImage::FreeMemory(data);
    return read && jpg.GetWidth() == 8;
}

bool ReadsBackAsTiff(LmImage& image)
{
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, LMIMAGE_FORMAT_TIF)) return false;
    LmImage back(data, static_cast<DWORD>(size), LMIMAGE_FORMAT_UNKNOWN);
    LmImage::FreeMemory(data);
    return back.IsValid() && back.GetWidth() == image.GetWidth();
}

bool DrawsText()
{
    LmImage canvas(80, 30, 24);
    canvas.DrawString(nullptr, 2, 25, "Lumora", RGBQUAD{255, 255, 255, 0}, "Arial", -20, 400, 0, 0);
    for (DWORD y = 0; y < canvas.GetHeight(); y++)
        for (DWORD x = 0; x < canvas.GetWidth(); x++)
            if (canvas.GetPixelColor(static_cast<long>(x), static_cast<long>(y)).rgbRed) return true;
    std::printf("text: %s\n", canvas.GetLastError());
    return false;
}

bool DrawsMetafile(const char* path)
{
    LmImage picture;
    if (picture.Load(path, LMIMAGE_FORMAT_UNKNOWN) && picture.GetWidth() > 0) return true;
    std::printf("%s: %s\n", path, picture.GetLastError());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    LmImage image(8, 4, 24, LMIMAGE_FORMAT_BMP);
    image.Clear(200);
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, LMIMAGE_FORMAT_BMP)) return 1;
    LmImage back(data, static_cast<DWORD>(size), LMIMAGE_FORMAT_UNKNOWN);
    LmImage::FreeMemory(data);
    std::printf("%s %ux%u\n", LmImage::GetVersion(), back.GetWidth(), back.GetHeight());
    const bool read = back.IsValid() && back.GetWidth() == 8 && ReadsBackAsJpeg(image) && ReadsBackAsTiff(image);
    return read && DrawsText() && (argc < 2 || DrawsMetafile(argv[1])) ? 0 : 1;
}
