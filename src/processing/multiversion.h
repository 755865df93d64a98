// Marks a hot loop that is compiled twice, for AVX2 and for any x86-64 processor, with the choice
// made once when the library is loaded (GCC's target_clones). ThreadSanitizer builds go without:
// the loader runs the choosing code before the sanitizer's runtime is ready, and the process dies
// before main.
#pragma once

#ifdef LUMORA_NO_TARGET_CLONES
#define LM_MULTIVERSION_AVX2
#else
#define LM_MULTIVERSION_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
