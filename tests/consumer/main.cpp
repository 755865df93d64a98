// Makes an image, saves it to memory as BMP and reads it back through the public header only; then
// saves it as JPEG and reads that with the public JPEG codec class, as a program that shows the
// camera data of a file does.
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

}  // namespace

int main()
{
    LmImage image(8, 4, 24, LMIMAGE_FORMAT_BMP);
    image.Clear(200);
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, LMIMAGE_FORMAT_BMP)) return 1;
    LmImage back(data, static_cast<DWORD>(size), LMIMAGE_FORMAT_UNKNOWN);
    LmImage::FreeMemory(data);
    std::printf("%s %ux%u\n", LmImage::GetVersion(), back.GetWidth(), back.GetHeight());
    return back.IsValid() && back.GetWidth() == 8 && ReadsBackAsJpeg(image) ? 0 : 1;
}
