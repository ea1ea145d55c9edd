// The paths of ByteShuffleStuff::SwapUpperBytes, as free functions so that
// the exported class gains no members, and the choice among the steps of the
// MMX path. Internal.
#ifndef ORBODAREDI_BYTESHUFFLEMMX_H
#define ORBODAREDI_BYTESHUFFLEMMX_H

#include <stdint.h>

namespace qvshuffle {

// A caller's word as the paths reach it: QVULONG is unsigned long on
// Windows, the same 32 bits as uint32_t but another type, so the paths read
// and write through a type that may alias it.
typedef uint32_t __attribute__((__may_alias__)) ShuffledWord;

// The path without MMX: word by word, in a loop the compiler vectorises.
void SwapUpperBytesPlain(ShuffledWord* pWords, uint32_t ulCount);

// The MMX path: where the processor offers a wider step, most pairs of
// words go through it first; the rest take the 64-bit steps with three
// masks, then the odd last word, and EMMS on every exit. Only for a
// processor with MMX.
void SwapUpperBytesMmx(ShuffledWord* pWords, uint32_t ulCount);

// Kernels of the ISA units. A pair kernel swaps whole groups of pairs of
// words from p on and gives the number of pairs it did (a multiple of its
// group, at most pairs); the rest is left to the MMX kernel.
using PairKernel = uint32_t (*)(ShuffledWord* p, uint32_t pairs);
extern const PairKernel g_SwapPairsSse2;   // masks and shifts, 128-bit
extern const PairKernel g_SwapPairsSsse3;  // one pshufb per 128-bit register
extern const PairKernel g_SwapPairsAvx2;   // one vpshufb per 256-bit register
// The MMX path's 64-bit steps, the odd word and EMMS.
extern void (*const g_SwapUpperBytesMmx)(ShuffledWord* pWords, uint32_t ulCount);

namespace testonly {

// The widest step the MMX path uses; Auto is the widest the processor offers.
enum class MmxStep : int32_t { Auto = 0, Mmx64 = 1, Sse2 = 2, Ssse3 = 3, Avx2 = 4 };

// Limits the MMX path to the given step (a step not offered falls back to
// the widest offered below it), so that tests reach every step on one processor.
void LimitMmxStep(MmxStep step);

}  // namespace testonly

}  // namespace qvshuffle

#endif
