#pragma once

namespace corvane {

// Clears the upper halves of the AVX registers, on a CPU that has them.
//
// Qt 6.4's QHash leaves them dirty (its AES-based string hash returns without VZEROUPPER),
// and any QHash with string keys does that, such as the command-line parser's. Until they
// are cleared, every SSE instruction of this code waits on them: the whole reading of a
// capture ran 2.5 times slower after one QHash insert. So the long loops (reading a
// capture, writing a report, printing the log) call this once before they start.
inline void clearAvxUpperState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx) __asm__ volatile("vzeroupper");
#endif
}

}  // namespace corvane
