#pragma once

// Vector lanes for the one-pass kernels, as the same few operations in each instruction
// set a kernel is built for. Everything has internal linkage, so that a translation unit
// built for wider vectors never lends its copy to one that runs on any processor.

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace pixpower {
namespace {

// Sixteen pixels a step in 128-bit lanes.
struct Lanes128 {
    using V = __m128i;
    static constexpr int kPixels = 16;
    static V zero() { return _mm_setzero_si128(); }
    static V splat(int16_t v) { return _mm_set1_epi16(v); }
    static V luma(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V bytes(const uint8_t* p) { return luma(p); }
    static V chroma(const uint8_t* p) {  // kPixels / 2 bytes, widened to words
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero());
    }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V shiftLeft3(V a) { return _mm_slli_epi16(a, 3); }
    static V highBytes(V a) { return _mm_srli_epi16(a, 8); }
    // The even and the odd bytes of a, widened to words and shifted left by 3.
    static V evenBytesTimes8(V a) { return shiftLeft3(and_(a, splat(0xff))); }
    static V oddBytesTimes8(V a) { return shiftLeft3(highBytes(a)); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V subSaturated(V a, V b) { return _mm_subs_epi16(a, b); }
    static V addSaturated(V a, V b) { return _mm_adds_epi16(a, b); }
    static V mulHigh(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V mulHighUnsigned(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V mulLow(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V meanBytes(V a, V b) { return _mm_avg_epu8(a, b); }
    static V packBytes(V a, V b) { return _mm_packus_epi16(a, b); }
    static V byteSums(V a) { return _mm_sad_epu8(a, zero()); }
    static V add64(V a, V b) { return _mm_add_epi64(a, b); }
    // Whether a step's luma (kPixels bytes) or chroma (kPixels / 2 of each) differ.
    static bool differs(const uint8_t* y, const uint8_t* yB, const uint8_t* u, const uint8_t* uB, const uint8_t* v,
                        const uint8_t* vB) {
        const V luma = xor_(bytes(y), bytes(yB));
        const V chroma = _mm_or_si128(_mm_xor_si128(half(u), half(uB)), _mm_xor_si128(half(v), half(vB)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(luma, chroma), zero())) != 0xffff;
    }
    static V half(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static uint64_t total(V v) {
        uint64_t lanes[2];
        memcpy(lanes, &v, sizeof lanes);
        return lanes[0] + lanes[1];
    }
};

#if defined(__AVX2__)
// Thirty-two pixels a step in 256-bit lanes: luma bytes 0-15 in the low half beside
// chroma 0-7, 16-31 in the high half beside chroma 8-15, as the widening load puts them.
struct Lanes256 {
    using V = __m256i;
    static constexpr int kPixels = 32;
    static V zero() { return _mm256_setzero_si256(); }
    static V splat(int16_t v) { return _mm256_set1_epi16(v); }
    static V luma(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static V bytes(const uint8_t* p) { return luma(p); }
    static V chroma(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V shiftLeft3(V a) { return _mm256_slli_epi16(a, 3); }
    static V highBytes(V a) { return _mm256_srli_epi16(a, 8); }
    // Each byte pair's multiply-add by (8, 0) or (0, 8): one step, never saturating (255 × 8).
    static V evenBytesTimes8(V a) { return _mm256_maddubs_epi16(a, splat(0x0008)); }
    static V oddBytesTimes8(V a) { return _mm256_maddubs_epi16(a, splat(0x0800)); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V subSaturated(V a, V b) { return _mm256_subs_epi16(a, b); }
    static V addSaturated(V a, V b) { return _mm256_adds_epi16(a, b); }
    static V mulHigh(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V mulHighUnsigned(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V mulLow(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    static V greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V meanBytes(V a, V b) { return _mm256_avg_epu8(a, b); }
    static V packBytes(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V byteSums(V a) { return _mm256_sad_epu8(a, zero()); }
    static V add64(V a, V b) { return _mm256_add_epi64(a, b); }
    static bool differs(const uint8_t* y, const uint8_t* yB, const uint8_t* u, const uint8_t* uB, const uint8_t* v,
                        const uint8_t* vB) {
        const V luma = xor_(bytes(y), bytes(yB));
        const __m128i chroma = _mm_or_si128(_mm_xor_si128(half(u), half(uB)), _mm_xor_si128(half(v), half(vB)));
        return (_mm256_testz_si256(luma, luma) & _mm_testz_si128(chroma, chroma)) == 0;
    }
    static __m128i half(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static uint64_t total(V v) {
        uint64_t lanes[4];
        memcpy(lanes, &v, sizeof lanes);
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
};
#endif

}  // namespace
}  // namespace pixpower
