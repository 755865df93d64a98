// Data compiled into a program (images, palettes) and looked up by name and type at run time.
// A program embeds files with the CMake helper lumora_add_resources(), which registers them here
// before main() runs; LmImage::LoadResource decodes one.
#pragma once

#include <cstddef>

#include "lmexport.h"

// One embedded file: its name and type as registered, and its bytes.
struct LmResource {
    const char* name;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

// Adds entries to the table; the entries must outlive every lookup. Always true, so that a
// generated unit can call it in a static initialiser.
LMIMAGE_API bool LmRegisterResources(const LmResource* entries, std::size_t count);
// The entry registered under name and type (compared exactly), or null.
LMIMAGE_API const LmResource* LmFindResource(const char* name, const char* type);
