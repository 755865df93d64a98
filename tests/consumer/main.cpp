// Makes an image, saves it to memory as BMP and reads it back through the public header only.
#include <lmimage.h>

#include <cstdio>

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
    return back.IsValid() && back.GetWidth() == 8 ? 0 : 1;
}
