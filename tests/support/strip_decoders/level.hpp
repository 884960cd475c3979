// The strip decoders of one level (strip_decoders.hpp): included inside the
// level's target region after the generic kernels and its ops layers, with
// QORL_STRIP_LEVEL and QORL_STRIP_OPS defined, QORL_STRIP_UP where the level
// has an Up decoder and QORL_STRIP_PERM where it has a Gradient decoder (its
// permute layer; QORL_STRIP_PERM_OPS, if defined, the ops layer of its
// Gradient decoder, where that is not QORL_STRIP_OPS). Includes nothing.
#define QORL_STRIP_CAT2(a, b) a##b
#define QORL_STRIP_CAT(a, b) QORL_STRIP_CAT2(a, b)

namespace qorl::test {

#if defined(QORL_STRIP_UP)
void QORL_STRIP_CAT(decode_up_in_strips_,
                    QORL_STRIP_LEVEL)(const std::uint8_t* src, std::uint8_t* dst,
                                      const filters::plane_shape& shape, std::size_t strip_bytes,
                                      std::size_t band) noexcept {
  filters::decode_first_row(src, dst, shape);
  filters::generic::decode_up_strips<QORL_STRIP_OPS>(src, dst, shape, strip_bytes, band);
}
#endif

#if defined(QORL_STRIP_PERM)
#if !defined(QORL_STRIP_PERM_OPS)
#define QORL_STRIP_PERM_OPS QORL_STRIP_OPS
#endif
void QORL_STRIP_CAT(decode_gradient_in_strips_,
                    QORL_STRIP_LEVEL)(const std::uint8_t* src, std::uint8_t* dst,
                                      const filters::plane_shape& shape, std::size_t strip_bytes,
                                      std::size_t band) noexcept {
  filters::decode_first_row(src, dst, shape);
  filters::generic::decode_gradient_strips<QORL_STRIP_PERM_OPS, QORL_STRIP_PERM>(src, dst, shape,
                                                                                 strip_bytes, band);
}
#endif

}  // namespace qorl::test
