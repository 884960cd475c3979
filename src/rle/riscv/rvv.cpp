// RISC-V Vector run-length kernels, on the passes every run-length kernel
// shares (rle/generic/skeleton.hpp), with the vector length the hardware
// has (vsetvl) wherever a loop runs over many values:
//
// Encode, first pass: each stretch of values is compared with the same
// stretch one element later (vmsne, two loads), the differing pairs counted
// with vcpop and the values ORed into a register; long runs are measured
// with vmsne against the run's value and vfirst, the index of the first
// value that differs. The second pass writes the records between boundaries
// one by one, from the boundary bits of 8 values at a time (lane_scan over
// the compiler's 32-byte generic vectors).
//
// Decode: every record is a fill whose last store has exactly the length
// left of the run (vsetvl), so nothing is written past the run, and long
// runs go at store bandwidth in groups of eight registers.
#include "rle/riscv/kernels.hpp"

#if QORL_RVV_KERNELS
#include <riscv_vector.h>

#include "out_of_line.hpp"
#include "rle/generic/before_target.hpp"
#include "target.hpp"

QORL_BEGIN_TARGET(rvv)
#include "rle/generic/lane_scan.hpp"
#include "rle/generic/skeleton.hpp"

namespace qorl::rle::riscv {
namespace {

using namespace generic;  // the shared passes and pieces

// Eight values in a generic vector, for lane_scan's boundary bits and the
// backward search of run_start.
struct fixed_vec {
  using reg = std::uint32_t __attribute__((vector_size(32)));
  static constexpr std::size_t lanes = 8;
  static reg load(const std::uint32_t* p) noexcept {
    reg v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static reg set1(std::uint32_t x) noexcept { return reg{} + x; }
  static reg zero() noexcept { return reg{}; }
  static reg eq(reg a, reg b) noexcept { return reinterpret_cast<reg>(a == b); }
  static reg sub(reg a, reg b) noexcept { return a - b; }
  static reg bor(reg a, reg b) noexcept { return a | b; }
  static reg bxor(reg a, reg b) noexcept { return a ^ b; }
  static bool any(reg a) noexcept { return __builtin_reduce_or(a) != 0; }
  // Lane k contributes bit k (applied to compare results only, all ones or
  // zero per lane).
  static std::uint32_t sign_mask(reg a) noexcept {
    const reg bits = {1, 2, 4, 8, 16, 32, 64, 128};
    return __builtin_reduce_or(a & bits);
  }
  static void store(std::uint32_t* out, reg a) noexcept { __builtin_memcpy(out, &a, sizeof a); }
};

struct rvv_isa : lane_scan<fixed_vec> {
  // First pass over pairs [a, b): values[i] != values[i + 1] counted with
  // vcpop, the values ORed lane by lane and reduced once per block. Reads
  // values[a .. b], no further.
  QORL_OUT_OF_LINE static std::size_t count_block(const std::uint32_t* values, std::size_t a,
                                                  std::size_t b, std::uint32_t& bits) noexcept {
    const std::size_t vlmax = __riscv_vsetvlmax_e32m4();
    vuint32m4_t ored = __riscv_vmv_v_x_u32m4(0, vlmax);
    std::size_t boundaries = 0;
    for (std::size_t i = a; i < b;) {
      const std::size_t vl = __riscv_vsetvl_e32m4(b - i);
      const vuint32m4_t x = __riscv_vle32_v_u32m4(values + i, vl);
      const vuint32m4_t next = __riscv_vle32_v_u32m4(values + i + 1, vl);
      boundaries += __riscv_vcpop_m_b8(__riscv_vmsne_vv_u32m4_b8(x, next, vl), vl);
      // Tail-undisturbed: lanes past a short last stretch keep their ORs.
      ored = __riscv_vor_vv_u32m4_tu(ored, ored, x, vl);
      i += vl;
    }
    const vuint32m1_t total =
        __riscv_vredor_vs_u32m4_u32m1(ored, __riscv_vmv_v_x_u32m1(0, 1), vlmax);
    bits |= __riscv_vmv_x_s_u32m1_u32(total);
    return boundaries;
  }

  // One past the last index of the run holding values[i]: the first value
  // that differs from it, found with vfirst.
  QORL_OUT_OF_LINE static std::size_t run_end(const std::uint32_t* values, std::size_t i,
                                              std::size_t count) noexcept {
    const std::uint32_t value = values[i];
    for (std::size_t j = i + 1; j < count;) {
      const std::size_t vl = __riscv_vsetvl_e32m8(count - j);
      const vbool4_t differ =
          __riscv_vmsne_vx_u32m8_b4(__riscv_vle32_v_u32m8(values + j, vl), value, vl);
      const long first = __riscv_vfirst_m_b4(differ, vl);
      if (first >= 0) return j + static_cast<std::size_t>(first);
      j += vl;
    }
    return count;
  }

  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = 0;
  template <unsigned W>
  static constexpr std::ptrdiff_t singles_read = 0;
  template <unsigned W>
  static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t*) noexcept {
    return out;
  }
  template <unsigned W>
  static bool take_singles(const std::uint8_t*, std::uint32_t*) noexcept {
    return false;
  }

  // n copies of value, the last store exactly as long as what is left.
  static void fill(std::uint32_t* dst, std::size_t n, std::uint32_t value) noexcept {
    const vuint32m8_t v = __riscv_vmv_v_x_u32m8(value, __riscv_vsetvlmax_e32m8());
    for (std::size_t k = 0; k < n;) {
      const std::size_t vl = __riscv_vsetvl_e32m8(n - k);
      __riscv_vse32_v_u32m8(dst + k, v, vl);
      k += vl;
    }
  }
};

}  // namespace

std::uint64_t encode_rvv(const std::uint32_t* values, std::size_t count, std::uint8_t* dst,
                         std::uint64_t capacity) noexcept {
  return encode_with<rvv_isa>(values, count, dst, capacity);
}

std::int64_t decode_rvv(const std::uint8_t* src, std::size_t length, std::uint32_t* values,
                        std::size_t capacity) noexcept {
  return decode_with<rvv_isa>(src, length, values, capacity);
}

}  // namespace qorl::rle::riscv
QORL_END_TARGET()
#endif
