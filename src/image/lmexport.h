// LMIMAGE_API marks what the shared library lmimage exports: the classes and free functions of
// its installed headers. The library is compiled with hidden symbol visibility, so everything
// not marked (codec classes, processing helpers) stays inside it and can change freely.
#pragma once

#define LMIMAGE_API __attribute__((visibility("default")))
