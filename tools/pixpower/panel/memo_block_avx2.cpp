// Built with AVX2 enabled; the panel's frame rows call this only where the processor has it.
#include <immintrin.h>

#include <cstdint>

namespace pixpower {

uint32_t memoBlockAvx2(const uint8_t* luma, const uint8_t* u, const uint8_t* v, int shift, const void* memo, bool two,
                       double* block0, double* block1, double* trees);

// Sixteen pixels' samples (luma, and the chroma pair each shares), hashed as the memo hashes
// one pixel's, and their powers gathered from the memo into block0 (and block1, with `two`).
// The memo's entries are 24 bytes each: the samples in the first four, the powers at 8 and
// 16, so that a pixel's samples and powers come in one line of the cache. Returns a
// bit for each pixel whose entry holds other samples (its powers there are another's);
// where there is none, the block's sums as BlockSums::tree takes them go into trees[0]
// (and trees[1]).
uint32_t memoBlockAvx2(const uint8_t* luma, const uint8_t* u, const uint8_t* v, int shift, const void* memo, bool two,
                       double* block0, double* block1, double* trees) {
    const int* samplesAt = static_cast<const int*>(memo);
    const double* power0 = static_cast<const double*>(memo) + 1;
    const double* power1 = two ? power0 + 1 : nullptr;
    const __m128i lumas = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i us = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                  vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
    const __m128i pairsU = _mm_unpacklo_epi8(us, us), pairsV = _mm_unpacklo_epi8(vs, vs);  // each pixel's own
    const __m256i golden = _mm256_set1_epi32(static_cast<int>(2654435761u));
    const __m128i bits = _mm_cvtsi32_si128(shift);
    // Every lane gathered (the unmasked forms leave their source unset, which the compiler warns of).
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256d allLanes = _mm256_castsi256_pd(all);
    __m256i index[2];
    uint32_t missed = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i y = _mm256_cvtepu8_epi32(half == 0 ? lumas : _mm_unpackhi_epi64(lumas, lumas));
        const __m256i cu = _mm256_cvtepu8_epi32(half == 0 ? pairsU : _mm_unpackhi_epi64(pairsU, pairsU));
        const __m256i cv = _mm256_cvtepu8_epi32(half == 0 ? pairsV : _mm_unpackhi_epi64(pairsV, pairsV));
        const __m256i samples = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(y, 16), _mm256_slli_epi32(cu, 8)), cv);
        index[half] = _mm256_srl_epi32(_mm256_mullo_epi32(samples, golden), bits);
        index[half] = _mm256_add_epi32(index[half], _mm256_add_epi32(index[half], index[half]));  // in doubles
        const __m256i there =
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), samplesAt, _mm256_add_epi32(index[half], index[half]), all, 4);
        const uint32_t found = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(there, samples))));
        missed |= (~found & 0xffu) << (8 * half);
    }
    __m256d lanes[2][4];
    for (int half = 0; half < 2; ++half) {
        const __m128i quarter[2] = {_mm256_castsi256_si128(index[half]), _mm256_extracti128_si256(index[half], 1)};
        for (int q = 0; q < 2; ++q) {
            lanes[0][2 * half + q] = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), power0, quarter[q], allLanes, 8);
            _mm256_storeu_pd(block0 + 8 * half + 4 * q, lanes[0][2 * half + q]);
            if (power1 != nullptr) {
                lanes[1][2 * half + q] = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), power1, quarter[q], allLanes, 8);
                _mm256_storeu_pd(block1 + 8 * half + 4 * q, lanes[1][2 * half + q]);
            }
        }
    }
    if (missed != 0) return missed;
    for (int level = 0; level < (power1 != nullptr ? 2 : 1); ++level) {
        const __m256d* p = lanes[level];
        // (p0 + p1, p4 + p5, p2 + p3, p6 + p7), and the same of the second eight.
        const __m256d low = _mm256_hadd_pd(p[0], p[1]), high = _mm256_hadd_pd(p[2], p[3]);
        // ((p0 + p1) + (p2 + p3), (p4 + p5) + (p6 + p7), ...), the second eight's beside them.
        const __m256d quads = _mm256_add_pd(_mm256_permute2f128_pd(low, high, 0x20), _mm256_permute2f128_pd(low, high, 0x31));
        const __m256d halves = _mm256_hadd_pd(quads, quads);
        trees[level] = _mm_cvtsd_f64(_mm256_castpd256_pd128(halves)) + _mm_cvtsd_f64(_mm256_extractf128_pd(halves, 1));
    }
    return missed;
}

}  // namespace pixpower
