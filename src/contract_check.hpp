// Contracts of the kernels' layers as C++20 concepts, one concept per
// requirement, so that a layer that lacks a member fails to compile with an
// error that names the contract and the member on its first line (a
// concept over all of them would say only that it is not satisfied, and
// name the member a few notes further down).
//
// A contract `name` is a list macro of its requirements and the parameters
// its requirements use:
//
//   #define QORL_CONTRACT_name(X, T, U) X(T, U, name, member, requirement...) ...
//   #define QORL_CONTRACT_name_PARAMS(T, U) (parameters of the requires-expression)
//
// T is the layer, U a second type the contract is about (the vector layer of
// a permute layer, the writer of a row sum) or void. A requirement is what a
// requires-expression holds: `typename T::vec;`, `{ T::load(p) } ->
// std::same_as<typename T::vec>;`, `requires(T::width > 0);`. Then
//
//   QORL_DEFINE_CONTRACT(name)        the concepts name_<member><T, U>, one per
//                                     requirement, and name<T, U = void>,
//                                     their conjunction
//   QORL_ASSERT_CONTRACT(name, T, U)  a static_assert per requirement, whose
//                                     message names the contract, the layer
//                                     and the member
//
// Write the assertion where a layer is defined (the foot of its header) and
// where a generic entry point takes one: the first one that fails is the
// first error.
#pragma once

#include <concepts>
#include <type_traits>

// clang-format off
#define QORL_CONTRACT_MEMBER(T, U, contract, member, ...) \
  template <class T, class U>                             \
  concept contract##_##member = requires QORL_CONTRACT_##contract##_PARAMS(T, U) { __VA_ARGS__ };
#define QORL_CONTRACT_AND(T, U, contract, member, ...) contract##_##member<T, U> &&
#define QORL_CONTRACT_ASSERT(T, U, contract, member, ...) \
  static_assert(contract##_##member<T, U>, #contract "<" #T ">: no " #member ": " #__VA_ARGS__);

#define QORL_DEFINE_CONTRACT(contract)                   \
  QORL_CONTRACT_##contract(QORL_CONTRACT_MEMBER, T, U)   \
  template <class T, class U = void>                     \
  concept contract = QORL_CONTRACT_##contract(QORL_CONTRACT_AND, T, U) true;
#define QORL_ASSERT_CONTRACT(contract, T, U) QORL_CONTRACT_##contract(QORL_CONTRACT_ASSERT, T, U)
// clang-format on
