// Runs a vector Paeth form over arrays, inside a level's target region (see
// vector_paeth.hpp). Includes nothing.
#pragma once

namespace qorl::test {
namespace {

template <class Ops, class Form>
void run_form(const std::uint8_t* l, const std::uint8_t* u, const std::uint8_t* ul,
              std::uint8_t* out, std::size_t n) noexcept {
  for (std::size_t i = 0; i + Ops::width <= n; i += Ops::width) {
    Ops::store(out + i,
               Form::template apply<Ops>(Ops::load(l + i), Ops::load(u + i), Ops::load(ul + i)));
  }
}

// The form the encoders use (and the band decoders).
struct by_bounds {
  template <class Ops>
  static typename Ops::vec apply(typename Ops::vec l, typename Ops::vec u,
                                 typename Ops::vec ul) noexcept {
    return filters::generic::paeth_by_bounds<Ops>(l, u, ul);
  }
};

// The form with the short chain from L, for decoders.
struct by_intervals {
  template <class Ops>
  static typename Ops::vec apply(typename Ops::vec l, typename Ops::vec u,
                                 typename Ops::vec ul) noexcept {
    return filters::generic::paeth_by_intervals<Ops>(l, u, ul);
  }
};

}  // namespace
}  // namespace qorl::test
