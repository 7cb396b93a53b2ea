// MulDiv: (a * b) / c with a 64-bit product, rounded half away from zero.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <platform/gdi.h>

PLATFORM_API int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    int64_t product = int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    uint64_t n = uint64_t(product < 0 ? -product : product);
    uint64_t d = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    uint64_t q = (n + d / 2) / d;
    if (q > (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX))) return -1;
    return negative ? int(-int64_t(q)) : int(q);
}
