#pragma once

#include <cstddef>

// Where an ASCII letter comes first in a run of bytes, in either case: the
// index from `from` on, below `end`, or -1. One pass over the bytes, which
// the processor's widest vectors take in as wide a step as they allow.
std::ptrdiff_t FindLetterEitherCase(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end,
                                    char lower);

// Each way of doing it, for the tests to hold against each other. Each
// falls back to a narrower one where the processor lacks its vectors, and
// the vector ones to the plain one where there are none.
namespace letterscan {
std::ptrdiff_t Plain(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower);
std::ptrdiff_t Sse2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower);
std::ptrdiff_t Avx2(const char* bytes, std::ptrdiff_t from, std::ptrdiff_t end, char lower);
}  // namespace letterscan
