// The contracts of the generic filter kernels' layers as concepts (the
// machinery: contract_check.hpp): what a layer must have, checked at the
// foot of the header that defines it and where a generic entry point takes
// it, so that a layer that lacks a member is named, with the member, on the
// first line of the error. The headers that use a layer say why it has what
// it has; this says what.
//
//   ops_layer<Ops>             a vector ops layer (spans.hpp)
//   permute_layer<Perm, Ops>   a permute layer over an ops layer
//                              (vector_sum.hpp)
//   row_sum<Sum, Writer>       a row sum that runs with a Writer
//                              (decode_strips.hpp)
//   paeth_band_layer<B>        a Paeth band layer (paeth_bands.hpp)
//   paeth_joined_layer<B>      what a band layer needs more for the joined
//                              bands (paeth_joined.hpp)
//   paeth_level<Level>         the parts of a level's Paeth decoder
//                              (paeth_plan.hpp)
//
// A further contract (the Paeth band layer, the Paeth Level) goes here in
// the same form: its list QORL_CONTRACT_<name>(X, T, U) and its parameters
// QORL_CONTRACT_<name>_PARAMS(T, U), then QORL_DEFINE_CONTRACT(<name>);
// then QORL_ASSERT_FILTER_LAYER(<name>, Layer, void) at the foot of every
// header that defines such a layer and QORL_ASSERT_CONTRACT(<name>, Layer,
// void) at the top of the generic function every kernel of the kind passes
// through. An optional member is a requirement that holds when the member
// is absent and checks it when it is there (`requires(!ops_has_narrow<T> ||
// ...)`); the code that uses it asks with the detection concept
// (ops_has_narrow<Ops>), never with a `requires` of its own, so that a
// misspelt optional member cannot go unused unnoticed by the contract.
#pragma once

#ifndef QORL_GENERIC_KERNELS_PREREQUISITES
#error "include filters/generic/before_target.hpp before the target region"
#endif

namespace qorl::filters::generic {
namespace {

struct read_ahead;  // decode_strips.hpp: what a row sum prefetches

// Optional members of an ops layer, for the code that uses them: narrow
// (narrower vectors for short spans), half (the layer of half the width),
// absdiff (with lt) and shift_in_by<k> for k below shift_in_by_limit.
template <class T>
concept ops_has_narrow = requires {
  typename T::narrow;
};
template <class T>
concept ops_has_half = requires {
  typename T::half;
};
template <class T>
concept ops_has_absdiff = requires(typename T::vec v) {
  T::absdiff(v, v);
};
template <class T>
concept ops_has_shift_in_by = requires {
  T::shift_in_by_limit;
};
// For paeth_by_intervals (paeth.hpp): halve (a byte shift right by one),
// else avg with 0 on d - 1; gt_signed (a signed compare into the layer's
// mask), else the unsigned ge.
template <class T>
concept ops_has_halve = requires(typename T::vec v) {
  { T::halve(v) } -> std::same_as<typename T::vec>;
};
template <class T>
concept ops_has_gt_signed = requires(typename T::vec v) {
  { T::gt_signed(v, v) } -> std::same_as<typename T::mask>;
};

// clang-format off
#define QORL_CONTRACT_ops_layer_PARAMS(T, U)                                   \
  (const std::uint8_t* in, std::uint8_t* out, typename T::vec v, typename T::mask m, \
   std::uint8_t byte, std::size_t n)
#define QORL_CONTRACT_ops_layer(X, T, U)                                                   \
  X(T, U, ops_layer, vec, typename T::vec;)                                                \
  X(T, U, ops_layer, mask, typename T::mask;)                                              \
  X(T, U, ops_layer, width, requires(T::width > 0);)                                       \
  X(T, U, ops_layer, load, { T::load(in) } -> std::same_as<typename T::vec>;)              \
  X(T, U, ops_layer, store, T::store(out, v);)                                             \
  X(T, U, ops_layer, stream, T::stream(out, v);)                                           \
  X(T, U, ops_layer, fence, T::fence();)                                                   \
  X(T, U, ops_layer, add, { T::add(v, v) } -> std::same_as<typename T::vec>;)              \
  X(T, U, ops_layer, sub, { T::sub(v, v) } -> std::same_as<typename T::vec>;)              \
  X(T, U, ops_layer, subs, { T::subs(v, v) } -> std::same_as<typename T::vec>;)            \
  X(T, U, ops_layer, min, { T::min(v, v) } -> std::same_as<typename T::vec>;)              \
  X(T, U, ops_layer, max, { T::max(v, v) } -> std::same_as<typename T::vec>;)              \
  X(T, U, ops_layer, ge, { T::ge(v, v) } -> std::same_as<typename T::mask>;)               \
  X(T, U, ops_layer, select, { T::select(m, v, v) } -> std::same_as<typename T::vec>;)     \
  X(T, U, ops_layer, broadcast, { T::broadcast(byte) } -> std::same_as<typename T::vec>;)  \
  X(T, U, ops_layer, masked_tails, { T::masked_tails } -> std::convertible_to<bool>;)      \
  X(T, U, ops_layer, shifts_in, { T::shifts_in } -> std::convertible_to<bool>;)            \
  /* with masked_tails: */                                                                 \
  X(T, U, ops_layer, first, requires(!T::masked_tails || requires {                        \
    { T::first(n) } -> std::same_as<typename T::mask>; });)                                \
  X(T, U, ops_layer, load_masked, requires(!T::masked_tails || requires {                  \
    { T::load_masked(in, m) } -> std::same_as<typename T::vec>; });)                       \
  X(T, U, ops_layer, store_masked, requires(!T::masked_tails || requires {                 \
    T::store_masked(out, v, m); });)                                                       \
  X(T, U, ops_layer, load_part, requires(!T::masked_tails || requires {                    \
    { T::load_part(in, n) } -> std::same_as<typename T::vec>; });)                         \
  X(T, U, ops_layer, store_part, requires(!T::masked_tails || requires {                   \
    T::store_part(out, v, n); });)                                                         \
  /* with shifts_in: */                                                                    \
  X(T, U, ops_layer, shift_in_index, requires(!T::shifts_in || requires {                  \
    { T::shift_in_index(n) } -> std::same_as<typename T::vec>; });)                        \
  X(T, U, ops_layer, shift_in, requires(!T::shifts_in || requires {                        \
    { T::shift_in(v, v, v) } -> std::same_as<typename T::vec>; });)                        \
  /* optional: */                                                                          \
  X(T, U, ops_layer, narrow, requires(!ops_has_narrow<T> || requires {                     \
    requires(T::narrow::width < T::width); });)                                            \
  X(T, U, ops_layer, half, requires(!ops_has_half<T> || requires {                         \
    requires(2 * T::half::width == T::width); });)                                         \
  X(T, U, ops_layer, lt, requires(!ops_has_absdiff<T> || requires {                        \
    { T::lt(v, v) } -> std::same_as<typename T::mask>; });)                                \
  X(T, U, ops_layer, shift_in_by, requires(!ops_has_shift_in_by<T> || requires {           \
    { T::template shift_in_by<1>(v, v) } -> std::same_as<typename T::vec>; });)
// clang-format on
QORL_DEFINE_CONTRACT(ops_layer)

// Optional members of a permute layer, for the code that uses them:
// shift_up<k>, whole_sum<Sum>, rows_out_of_line (for scripts/mca) and
// in_lane_bytes with apply_in_lane.
template <class Perm, class Ops>
concept perm_has_shift_up = requires(typename Ops::vec v) {
  Perm::template shift_up<1>(v);
};
template <class Perm, class Sum>
concept perm_has_whole_sum = requires {
  typename Perm::template whole_sum<Sum>;
};
template <class Perm>
concept perm_rows_out_of_line = requires {
  Perm::rows_out_of_line;
};
template <class Perm>
concept perm_has_in_lane = requires {
  Perm::in_lane_bytes;
};

// clang-format off
#define QORL_CONTRACT_permute_layer_PARAMS(T, U) \
  (const std::uint8_t* table, typename T::perm p, typename U::vec v)
#define QORL_CONTRACT_permute_layer(X, T, U)                                                  \
  X(T, U, permute_layer, perm, typename T::perm;)                                             \
  X(T, U, permute_layer, lane_bytes,                                                          \
    requires(T::lane_bytes == U::width || 2 * T::lane_bytes == U::width);)                    \
  X(T, U, permute_layer, max_steps, requires((std::size_t{1} << T::max_steps) == T::lane_bytes);) \
  X(T, U, permute_layer, zero, { T::zero } -> std::convertible_to<std::uint8_t>;)            \
  X(T, U, permute_layer, shift_perm, { T::shift_perm(table) } -> std::same_as<typename T::perm>;) \
  X(T, U, permute_layer, carry_perm, { T::carry_perm(table) } -> std::same_as<typename T::perm>;) \
  X(T, U, permute_layer, apply, { T::apply(p, v) } -> std::same_as<typename U::vec>;)         \
  /* split lanes (lane_bytes below the width): */                                             \
  X(T, U, permute_layer, from_low_lane, requires(T::lane_bytes == U::width || requires {      \
    { T::from_low_lane(p, v) } -> std::same_as<typename U::vec>; });)                         \
  X(T, U, permute_layer, from_high_lane, requires(T::lane_bytes == U::width || requires {     \
    { T::from_high_lane(p, v) } -> std::same_as<typename U::vec>; });)                        \
  X(T, U, permute_layer, low_lane_up, requires(T::lane_bytes == U::width || requires {        \
    { T::low_lane_up(v) } -> std::same_as<typename U::vec>; });)                              \
  X(T, U, permute_layer, high_lane_both, requires(T::lane_bytes == U::width || requires {     \
    { T::high_lane_both(v) } -> std::same_as<typename U::vec>; });)                           \
  /* optional: shuffles within lanes of a quarter of lane_bytes */                            \
  X(T, U, permute_layer, apply_in_lane, requires(!perm_has_in_lane<T> || requires {        \
    requires(T::lane_bytes == 4 * T::in_lane_bytes);                                          \
    { T::apply_in_lane(p, v) } -> std::same_as<typename U::vec>; });)
// clang-format on
QORL_DEFINE_CONTRACT(permute_layer)

// clang-format off
#define QORL_CONTRACT_row_sum_PARAMS(T, U)                                          \
  (const T& sum, typename T::state& st, const std::uint8_t* s, std::uint8_t* out, \
   std::size_t n, const read_ahead& ahead)
#define QORL_CONTRACT_row_sum(X, T, U)                                                         \
  X(T, U, row_sum, state, requires std::is_trivially_copyable_v<typename T::state>;)          \
  X(T, U, row_sum, start, { sum.start() } -> std::same_as<typename T::state>;)                 \
  X(T, U, row_sum, unit, { sum.unit() } -> std::convertible_to<std::size_t>;)                  \
  X(T, U, row_sum, run, { sum.run(s, s, out, n, st, ahead, std::declval<U>()) } -> std::same_as<U>;)
// clang-format on
QORL_DEFINE_CONTRACT(row_sum)

// clang-format off
#define QORL_CONTRACT_paeth_band_layer_PARAMS(T, U) \
  (typename T::vec v, const typename T::part* parts)
#define QORL_CONTRACT_paeth_band_layer(X, T, U)                                                 \
  X(T, U, paeth_band_layer, ops, requires ops_layer<T>;)                                      \
  X(T, U, paeth_band_layer, part, typename T::part;)                                          \
  X(T, U, paeth_band_layer, part_ops,                                                         \
    requires(ops_layer<typename T::part_ops> &&                                               \
             std::same_as<typename T::part_ops::vec, typename T::part>);)                     \
  X(T, U, paeth_band_layer, lanes, requires(T::lanes >= 1);)                                  \
  X(T, U, paeth_band_layer, zero, { T::zero() } -> std::same_as<typename T::vec>;)            \
  X(T, U, paeth_band_layer, combine, { T::combine(parts) } -> std::same_as<typename T::vec>;) \
  X(T, U, paeth_band_layer, lane_of,                                                          \
    { T::template lane_of<0>(v) } -> std::same_as<typename T::part>;)                         \
  X(T, U, paeth_band_layer, interleave_lo,                                                    \
    { T::interleave_lo(v, v) } -> std::same_as<typename T::vec>;)                             \
  X(T, U, paeth_band_layer, interleave_hi,                                                    \
    { T::interleave_hi(v, v) } -> std::same_as<typename T::vec>;)                             \
  X(T, U, paeth_band_layer, shift_up, { T::shift_up(v) } -> std::same_as<typename T::vec>;)
// clang-format on
QORL_DEFINE_CONTRACT(paeth_band_layer)

// clang-format off
#define QORL_CONTRACT_paeth_joined_layer_PARAMS(T, U)                                   \
  (const std::uint8_t* in, std::uint8_t* out, typename T::part x, std::uint32_t m,      \
   std::uint16_t* masks, std::ptrdiff_t j, std::size_t n)
#define QORL_CONTRACT_paeth_joined_layer(X, T, U)                                              \
  X(T, U, paeth_joined_layer, band_layer, requires paeth_band_layer<T>;)                      \
  X(T, U, paeth_joined_layer, load_masked,                                                    \
    { T::part_ops::load_masked(in, m) } -> std::same_as<typename T::part>;)                   \
  X(T, U, paeth_joined_layer, store_masked, T::part_ops::store_masked(out, x, m);)            \
  X(T, U, paeth_joined_layer, inside_masks, T::template inside_masks<2>(masks, j, j, n);)
// clang-format on
QORL_DEFINE_CONTRACT(paeth_joined_layer)

// Optional members of a level's Paeth decoder, for the code that uses them:
// the wider staggers (both or neither), bands of its own, its first row.
template <class T>
concept level_has_wide_staggers = requires {
  T::stagger8;
  T::stagger16;
};
template <class T>
concept level_has_own_bands = requires(const std::uint8_t* s, std::uint8_t* d,
                                       const plane_shape& shape) {
  T::decode_own_bands(s, d, shape);
};
template <class T>
concept level_has_first_row = requires {
  T::first_row;
};

// clang-format off
#define QORL_CONTRACT_paeth_level_PARAMS(T, U) \
  (const std::uint8_t* s, std::uint8_t* d, const plane_shape& shape)
#define QORL_CONTRACT_paeth_level(X, T, U)                                                      \
  X(T, U, paeth_level, bands, requires paeth_band_layer<typename T::bands>;)                  \
  X(T, U, paeth_level, stagger2, { T::stagger2 } -> std::convertible_to<filter_fn>;)          \
  /* optional: */                                                                             \
  X(T, U, paeth_level, wide_staggers, requires(!level_has_wide_staggers<T> || requires {      \
    { T::stagger8 } -> std::convertible_to<filter_fn>;                                        \
    { T::stagger16 } -> std::convertible_to<filter_fn>; });)                                  \
  X(T, U, paeth_level, decode_own_bands, requires(!level_has_own_bands<T> || requires {       \
    { T::decode_own_bands(s, d, shape) } -> std::same_as<bool>; });)                          \
  X(T, U, paeth_level, first_row, requires(!level_has_first_row<T> || requires {              \
    { T::first_row } -> std::convertible_to<filter_fn>; });)
// clang-format on
QORL_DEFINE_CONTRACT(paeth_level)

}  // namespace
}  // namespace qorl::filters::generic

// The assertions of a contract for a layer, at the foot of the header that
// defines it (outside its namespaces; the layer named from qorl::filters).
#define QORL_ASSERT_FILTER_LAYER(contract, Layer, Other) \
  namespace qorl::filters::generic {                     \
  QORL_ASSERT_CONTRACT(contract, Layer, Other)           \
  }
