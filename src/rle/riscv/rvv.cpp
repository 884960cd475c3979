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
// the compiler's 32-byte generic vectors), and eight runs of one value at
// once, their bytes placed and made big-endian by one vrgather.
//
// Decode: eight records of run 1 are recognised and taken apart with one
// vrgather; every other record is a fill whose last store has exactly the length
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

  // Eight records of run 1 (put_singles, take_singles): their bytes moved
  // to and from the values' with one vrgather, which also reverses the
  // values' bytes into the stream's most significant first. Index 63 picks
  // a zero: the values' bytes are loaded into a zeroed group of 64 bytes
  // (four registers at the least vector length), leaving its top untouched.
  template <unsigned W>
  static constexpr std::ptrdiff_t singles_reach = 8 * static_cast<std::ptrdiff_t>(W + 2);
  template <unsigned W>
  static constexpr std::ptrdiff_t singles_read = singles_reach<W>;

  static constexpr std::uint8_t zero_byte = 63;

  // put: byte j of the records takes byte index[j] of the values (0 at run
  // bytes), then the run's low byte gets its 1 (ones[j]).
  template <unsigned W>
  struct put_tables {
    std::array<std::uint8_t, 8 * (W + 2)> index{}, ones{};
    constexpr put_tables() {
      for (std::size_t k = 0; k < 8; ++k) {
        for (std::size_t b = 0; b < W + 2; ++b) {
          const std::size_t j = k * (W + 2) + b;
          index[j] = b < W ? static_cast<std::uint8_t>(4 * k + W - 1 - b) : zero_byte;
          ones[j] = b == W + 1 ? 1 : 0;
        }
      }
    }
  };
  // take: byte 4k + b of the values takes byte index[4k + b] of the records;
  // runs holds 0xFF at the records' run bytes, their expected bytes in
  // expect (00 01).
  template <unsigned W>
  struct take_tables {
    std::array<std::uint8_t, 32> index{};
    std::array<std::uint8_t, 8 * (W + 2)> runs{}, expect{};
    constexpr take_tables() {
      for (std::size_t k = 0; k < 8; ++k) {
        for (std::size_t b = 0; b < 4; ++b) {
          index[4 * k + b] = b < W ? static_cast<std::uint8_t>(k * (W + 2) + W - 1 - b) : zero_byte;
        }
        runs[k * (W + 2) + W] = runs[k * (W + 2) + W + 1] = 0xFF;
        expect[k * (W + 2) + W + 1] = 1;
      }
    }
  };
  template <unsigned W>
  static constexpr put_tables<W> put_table{};
  template <unsigned W>
  static constexpr take_tables<W> take_table{};

  // The first n bytes at p in a zeroed group of 64.
  static vuint8m4_t load_low(const std::uint8_t* p, std::size_t n) noexcept {
    return __riscv_vle8_v_u8m4_tu(__riscv_vmv_v_x_u8m4(0, 64), p, n);
  }

  template <unsigned W>
  static std::uint8_t* put_singles(std::uint8_t* out, const std::uint32_t* values) noexcept {
    constexpr std::size_t n = singles_reach<W>;
    const vuint8m4_t x = load_low(reinterpret_cast<const std::uint8_t*>(values), 32);
    const vuint8m4_t records =
        __riscv_vrgather_vv_u8m4(x, __riscv_vle8_v_u8m4(put_table<W>.index.data(), n), n);
    __riscv_vse8_v_u8m4(
        out, __riscv_vor_vv_u8m4(records, __riscv_vle8_v_u8m4(put_table<W>.ones.data(), n), n), n);
    return out + n;
  }

  template <unsigned W>
  static bool take_singles(const std::uint8_t* p, std::uint32_t* dst) noexcept {
    constexpr std::size_t n = singles_read<W>;
    const vuint8m4_t x = load_low(p, n);
    // Any run byte that is not the 00 01 of a run of one?
    const vuint8m4_t off = __riscv_vand_vv_u8m4(
        __riscv_vxor_vv_u8m4(x, __riscv_vle8_v_u8m4(take_table<W>.expect.data(), n), n),
        __riscv_vle8_v_u8m4(take_table<W>.runs.data(), n), n);
    if (__riscv_vcpop_m_b2(__riscv_vmsne_vx_u8m4_b2(off, 0, n), n) != 0) return false;
    const vuint8m4_t v =
        __riscv_vrgather_vv_u8m4(x, __riscv_vle8_v_u8m4(take_table<W>.index.data(), 32), 32);
    __riscv_vse8_v_u8m4(reinterpret_cast<std::uint8_t*>(dst), v, 32);
    return true;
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

QORL_DEFINE_RLE_ENCODER(rvv, rvv_isa)
QORL_DEFINE_RLE_DECODER(rvv, rvv_isa)

}  // namespace qorl::rle::riscv
QORL_END_TARGET()
#endif
