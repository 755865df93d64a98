// Little-endian integers as the file formats store them, read from and written to byte arrays.
#pragma once

#include "lmtypes.h"

namespace lm {

inline WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

inline DWORD Le32(const BYTE* p)
{
    return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

inline void PutLe16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

inline void PutLe32(BYTE* p, DWORD v)
{
    PutLe16(p, static_cast<WORD>(v));
    PutLe16(p + 2, static_cast<WORD>(v >> 16));
}

}  // namespace lm
