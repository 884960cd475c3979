// The table of vector Paeth forms (vector_paeth.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu.hpp"
#include "vector_paeth.hpp"

namespace qorl::test {

// The forms this support compiles (vector_paeth/<level>.cpp), each once, as
// X(form, ops layer, level): the tests check them against the levels of the
// kernel table's Paeth kernels.
#if QORL_X86_KERNELS
// clang-format off
#define QORL_VECTOR_PAETH_FORMS(X) \
  X(by_bounds, sse2, sse2) X(by_bounds, sse41, sse41) X(by_bounds, avx2, avx2) \
  X(by_bounds, avx512, avx512) X(by_bounds, avx512vbmi, avx512vbmi) \
  X(by_bounds, joined16, avx512) X(by_bounds, joined32, avx512) \
  X(by_intervals, joined16, avx512) X(by_intervals, joined32, avx512) \
  X(by_intervals, sse2, sse2) X(by_intervals, sse41, sse41) X(by_intervals, avx2, avx2) \
  X(by_intervals, avx512, avx512) X(by_intervals, avx512vbmi, avx512vbmi) \
  X(by_intervals, joined16, avx512) X(by_intervals, joined32, avx512)
// clang-format on
#elif QORL_NEON_KERNELS
#define QORL_VECTOR_PAETH_FORMS(X) \
  X(by_bounds, neon, neon) X(by_absdiff, neon, neon) X(by_intervals, neon, neon)
#elif QORL_RVV_KERNELS
// The 32-byte vectors of the encoders and the 16-byte ones of the band
// decoder; the 128-byte ones of the rvv512 encoders.
#define QORL_VECTOR_PAETH_FORMS(X) \
  X(by_bounds, rvv32, rvv)         \
  X(by_bounds, rvv16, rvv)         \
  X(by_bounds, rvv512, rvv512)     \
  X(by_intervals, rvv32, rvv) X(by_intervals, rvv16, rvv) X(by_intervals, rvv512, rvv512)
#endif

#if defined(QORL_VECTOR_PAETH_FORMS)
#define QORL_FORM_DECLARATION(form, ops, level)                                            \
  void paeth_##form##_##ops(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, \
                            std::uint8_t*, std::size_t) noexcept;
QORL_VECTOR_PAETH_FORMS(QORL_FORM_DECLARATION)
#undef QORL_FORM_DECLARATION

namespace {
#define QORL_FORM_ENTRY(form, ops, level) \
  vector_paeth_form{#form "/" #ops, cpu::level, paeth_##form##_##ops},
constexpr vector_paeth_form forms[] = {QORL_VECTOR_PAETH_FORMS(QORL_FORM_ENTRY)};
#undef QORL_FORM_ENTRY
}  // namespace

std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return forms; }
#else
std::span<const vector_paeth_form> vector_paeth_forms() noexcept { return {}; }
#endif

}  // namespace qorl::test
