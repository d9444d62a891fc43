/*
 * Finds the first place of an ASCII letter in either case by setting bit 0x20 in the bytes and
 * comparing them with the lower case letter. FindLetterEitherCase starts at Avx2, which gives way
 * to Sse2 where the processor lacks AVX2. Both vector scans leave a tail shorter than their step
 * to Plain, and outside x86-64 they are Plain itself.
 */
#include "platform/core/letterscan.h"

#if defined(__x86_64__) || defined(_M_X64)
#define ROBNA_X86_VECTORS 1
#include <immintrin.h>
#endif

// A letter's two cases differ only in the bit 0x20: a byte with that bit
// set is the lower case letter exactly when it is one of the two.

namespace letterscan {

// The letter must come in lower case: 'K' (0x4B) and 'k' (0x6B) both become 0x6B here, so a wanted
// 0x4B could never match.
std::ptrdiff_t Plain(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const auto want = static_cast<unsigned char>(lower);
    for (std::ptrdiff_t at = from; at < end; ++at)
        if ((b[at] | 0x20) == want) return at;
    return -1;
}

#ifdef ROBNA_X86_VECTORS

std::ptrdiff_t Sse2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower) {
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(lower);
    std::ptrdiff_t at = from;
    for (; end - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit), want));
        // Bit i of the mask stands for byte at + i, so the lowest set bit is the first hit: a mask
        // of 0x48 gives at + 3. The count is undefined for zero, hence the test.
        if (hits) return at + __builtin_ctz(unsigned(hits));
    }
    return Plain(bytes, at, end, lower);
}

namespace {

__attribute__((target("avx2"))) inline __m256i HitsAt(const char* at, __m256i want) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), want);
}

__attribute__((target("avx2"))) std::ptrdiff_t FindAvx2(const char* bytes, std::ptrdiff_t from,
                                                        std::ptrdiff_t end, char lower) {
    const __m256i want = _mm256_set1_epi8(lower);
    std::ptrdiff_t at = from;
    // Four vectors a step, with one test for all: hits are rare.
    for (; end - at >= 128; at += 128) {
        const char* const p = bytes + at;
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(HitsAt(p, want), HitsAt(p + 32, want)),
                            _mm256_or_si256(HitsAt(p + 64, want), HitsAt(p + 96, want)));
        // The merged mask tells that a hit exists but not in which vector, so at stays put and the
        // next loop goes over these 128 bytes again to find the first.
        if (_mm256_movemask_epi8(any)) break;
    }
    for (; end - at >= 32; at += 32) {
        const auto hits = unsigned(_mm256_movemask_epi8(HitsAt(bytes + at, want)));
        if (hits) return at + __builtin_ctz(hits);
    }
    return letterscan::Plain(bytes, at, end, lower);
}

bool HasAvx2() {
    // The processor is asked once, on the first call; later calls read the stored answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace

std::ptrdiff_t Avx2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower) {
    return HasAvx2() ? FindAvx2(bytes, from, end, lower) : Sse2(bytes, from, end, lower);
}

#else

std::ptrdiff_t Sse2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower) {
    return Plain(bytes, from, end, lower);
}

std::ptrdiff_t Avx2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower) {
    return Plain(bytes, from, end, lower);
}

#endif

}  // namespace letterscan

std::ptrdiff_t FindLetterEitherCase(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end,
                                    char lower) {
    return letterscan::Avx2(bytes, from, end, lower);
}
