/*
 * qorl_core: the numeric core of a lossless raster codec.
 *
 * Four reversible prediction filters (Left, Up, Paeth, Gradient) over planes
 * of interleaved 8-bit samples, and a run-length coder for arrays of unsigned
 * 32-bit values.
 *
 * Conventions shared by every function
 * ------------------------------------
 * - The caller owns every buffer. A function reads and writes only the
 *   buffers it is given, only within the sizes its arguments state, and keeps
 *   no pointer after it returns. There is no padding requirement: buffers may
 *   end flush against unmapped memory.
 * - Sizes are 32-bit signed integers. They are widened to 64 bits before any
 *   arithmetic, so no size product can overflow.
 * - No function keeps state between calls, allocates memory, logs, or lets an
 *   exception or unwinding escape. Any number of threads may call any
 *   function at the same time, as long as no two concurrent calls write the
 *   same buffer and no call writes a buffer that another call reads.
 *
 * Sample planes
 * -------------
 * A plane of width x height pixels with `channels` interleaved 8-bit samples
 * per pixel occupies width * height * channels contiguous bytes, rows top to
 * bottom, pixels left to right, the channels of a pixel adjacent. Each
 * channel is filtered on its own; all arithmetic wraps modulo 256. The first
 * sample of each channel (for Left: of each row) is coded as value + 128.
 *
 * Every filter function takes (source, destination, width, height, channels)
 * and returns nothing. The caller guarantees that source and destination each
 * hold width * height * channels bytes. A decoder may run in place (source
 * equal to destination) and then produces the same bytes as into a separate
 * buffer. An encoder needs two distinct buffers that do not overlap. Any
 * partial overlap is outside the contract.
 *
 * Shapes that describe no samples return at once without reading or writing
 * either buffer (either pointer may then be NULL): channels, width or height
 * equal to 0; any negative width, height or channels; and a shape whose byte
 * count width * height * channels is 2^56 or more (no 64-bit platform gives
 * a process that much address space), or above PTRDIFF_MAX where that is
 * smaller.
 */
#ifndef QORL_CORE_H
#define QORL_CORE_H

#include <stdint.h>

#define QORL_CORE_VERSION_MAJOR 0
#define QORL_CORE_VERSION_MINOR 1
#define QORL_CORE_VERSION_PATCH 0
#define QORL_CORE_VERSION_STRING "0.1.0"

/*
 * QORL_API marks the exported functions. A consumer may define it before
 * including this header to override it. Define QORL_CORE_STATIC when linking
 * a static build of the library on Windows.
 */
#ifndef QORL_API
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QORL_CORE_BUILDING)
#define QORL_API __declspec(dllexport)
#elif defined(QORL_CORE_STATIC)
#define QORL_API
#else
#define QORL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define QORL_API __attribute__((visibility("default")))
#else
#define QORL_API
#endif
#endif

/*
 * C++ callers see that no function throws. MSVC reports __cplusplus as
 * 199711L unless given /Zc:__cplusplus; its _MSVC_LANG holds the standard in
 * use.
 */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define QORL_NOEXCEPT noexcept
#elif defined(__cplusplus) && defined(_MSVC_LANG)
#if _MSVC_LANG >= 201103L
#define QORL_NOEXCEPT noexcept
#endif
#endif
#ifndef QORL_NOEXCEPT
#define QORL_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Left filter. Every sample is predicted from the sample of the same channel
 * to its left; the first sample of each row and channel is coded as
 * value + 128. Rows are independent of each other.
 * encode: source = samples, destination = residuals (distinct buffers).
 * decode: source = residuals, destination = samples (may be the same buffer).
 */
QORL_API void qorl_encode_left(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t channels) QORL_NOEXCEPT;
QORL_API void qorl_decode_left(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t channels) QORL_NOEXCEPT;

/*
 * Up filter. The first sample of each channel is coded as value + 128, the
 * rest of the first row from the left neighbour, and every later row from the
 * sample of the same channel directly above.
 * encode: source = samples, destination = residuals (distinct buffers).
 * decode: source = residuals, destination = samples (may be the same buffer).
 */
QORL_API void qorl_encode_up(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t channels) QORL_NOEXCEPT;
QORL_API void qorl_decode_up(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t channels) QORL_NOEXCEPT;

/*
 * Paeth filter. Origin value + 128, first row from the left, first column
 * from above; every other sample is predicted by whichever of its left (L),
 * upper (U) and upper-left (UL) neighbours lies closest to L + U - UL,
 * computed without wrapping, ties going to L, then U.
 * encode: source = samples, destination = residuals (distinct buffers).
 * decode: source = residuals, destination = samples (may be the same buffer).
 */
QORL_API void qorl_encode_paeth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t channels) QORL_NOEXCEPT;
QORL_API void qorl_decode_paeth(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t channels) QORL_NOEXCEPT;

/*
 * Gradient filter. Origin value + 128, first row from the left, first column
 * from above; every other sample is predicted as (L + U - UL) modulo 256,
 * never clamped.
 * encode: source = samples, destination = residuals (distinct buffers).
 * decode: source = residuals, destination = samples (may be the same buffer).
 */
QORL_API void qorl_encode_gradient(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                   int32_t channels) QORL_NOEXCEPT;
QORL_API void qorl_decode_gradient(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                   int32_t channels) QORL_NOEXCEPT;

/*
 * Run-length encoder.
 *
 * Packs `count` unsigned 32-bit values (host byte order) into a stream: one
 * byte W (1, 2 or 4: the fewest bytes that hold the largest value), then one
 * record per run of equal values, each the low W bytes of the value followed
 * by a 16-bit run length, both most significant byte first. Runs longer than
 * 65,535 take several records. The stream is 1 + records * (W + 2) bytes;
 * the empty array is the empty stream.
 *
 * `size` points to the destination capacity in bytes on entry and receives
 * the stream size in bytes on return.
 *
 * Returns 0 if the stream was written, -1 if it did not fit; in that case the
 * destination is untouched and *size still reports the size needed, so a
 * call with capacity 0 asks for the size. Nothing is written past the stream.
 *
 * Bad arguments: count 0 writes 0 to *size and returns 0 without reading the
 * capacity or touching either buffer. A negative count returns -1 and writes
 * 0 to *size, again touching neither buffer. A negative capacity (with a
 * count above 0) counts as no room: -1 with the stream size in *size. A
 * stream that would be longer than 2,147,483,647 bytes returns -1, leaves the
 * destination untouched and sets *size to 2,147,483,647 (saturated, so it
 * never reads as a small size). A reported size of 2,147,483,647 thus means
 * "this long or longer": a call with a capacity of 2,147,483,647 resolves it,
 * returning 0 only for a stream of exactly that size. Allocates nothing;
 * thread-safe as described above.
 */
QORL_API int32_t qorl_rle_encode(const uint32_t* values, int32_t count, uint8_t* dst,
                                 int32_t* size) QORL_NOEXCEPT;

/*
 * Run-length decoder.
 *
 * Expands a stream written by qorl_rle_encode into `values`, which holds
 * `capacity` unsigned 32-bit values. Returns the number of values written, or
 * -1 at the first record that does not fit; the values of all earlier records
 * are then stored and nothing beyond them is written.
 *
 * A stream of length 0, or too short to hold one record, returns 0. Bytes
 * after the last whole record are ignored; records of run length 0 add
 * nothing. A negative length returns 0 and touches neither buffer; a
 * negative capacity counts as no room. A stream of at least one byte whose
 * first byte is not 1, 2 or 4 is refused with -1 before anything is stored.
 * Allocates nothing; thread-safe as described above.
 */
QORL_API int32_t qorl_rle_decode(const uint8_t* src, int32_t length, uint32_t* values,
                                 int32_t capacity) QORL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QORL_CORE_H */
