// The x86 intrinsics for files with AVX-512 kernels. g++ 12's AVX-512 intrinsics start their
// results from a self-initialised "undefined" vector, which its uninitialised-use check reports
// wherever they are inlined; the pragma is read where the report points, inside the header (fixed
// in g++ 13).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
