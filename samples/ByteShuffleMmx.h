// The two paths of ByteShuffleStuff::SwapUpperBytes, as free functions so
// that the exported class gains no members. Internal.
#ifndef ORBODAREDI_BYTESHUFFLEMMX_H
#define ORBODAREDI_BYTESHUFFLEMMX_H

#include <stdint.h>

namespace qvshuffle {

// The path without MMX: word by word, in a loop the compiler vectorises.
void SwapUpperBytesPlain(uint32_t* pWords, uint32_t ulCount);

// The MMX path: two words per 64-bit step with three masks, then the odd
// last word, and EMMS on every exit. On x86-64 most pairs go several at a
// time through SSE2 or AVX2 registers with the same masks. Only for a
// processor with MMX.
void SwapUpperBytesMmx(uint32_t* pWords, uint32_t ulCount);

namespace testonly {

// The widest step the MMX path uses; Auto is the widest the processor offers.
enum class MmxStep : int32_t { Auto = 0, Mmx64 = 1, Sse2 = 2, Avx2 = 3 };

// Limits the MMX path to the given step (a step not offered falls back to
// the widest offered below it), so that tests reach every step on one processor.
void LimitMmxStep(MmxStep step);

}  // namespace testonly

}  // namespace qvshuffle

#endif
