// The filters module: encode and decode for each of the four filters, over a
// plane shape already checked by the caller (every dimension at least 1).
#pragma once

#include <cstdint>

#include "filters/plane_shape.hpp"

namespace qorl::filters {

using filter_fn = void (*)(const std::uint8_t* src, std::uint8_t* dst,
                           const plane_shape& shape) noexcept;

// The functions the library exports, on the fastest code this CPU runs.
void encode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_gradient(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_gradient(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;

// The plain scalar code: the fallback and the model for every fast kernel.
namespace scalar {
void encode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_left(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_up(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_paeth(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void encode_gradient(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
void decode_gradient(const std::uint8_t* src, std::uint8_t* dst, const plane_shape& shape) noexcept;
}  // namespace scalar

}  // namespace qorl::filters
