/* Stand-ins for the library, for the demo's own error paths: built once per
 * fault, each exports only some of the functions, and gets one thing wrong.
 *   STAND_IN_BAD_FILTER: Left and Up, whose Left decoder is off by one in
 *                        the last sample.
 *   STAND_IN_BAD_RLE:    a correct Up filter, and a run-length coder whose
 *                        decoder returns one value wrong.
 *   STAND_IN_EMPTY:      nothing the demo looks for. */
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define STAND_IN_API __declspec(dllexport)
#else
#define STAND_IN_API __attribute__((visibility("default")))
#endif

static size_t plane_size(int32_t w, int32_t h, int32_t c) {
  return (size_t)w * (size_t)h * (size_t)c;
}

/* The identity is a reversible filter, which is all the demo needs. */
static void copy_plane(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t c) {
  memmove(dst, src, plane_size(w, h, c));
}

#if defined(STAND_IN_BAD_FILTER) || defined(STAND_IN_BAD_RLE)
STAND_IN_API void qorl_encode_up(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h,
                                 int32_t c) {
  copy_plane(src, dst, w, h, c);
}
STAND_IN_API void qorl_decode_up(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h,
                                 int32_t c) {
  copy_plane(src, dst, w, h, c);
}
#endif

#if defined(STAND_IN_BAD_FILTER)
STAND_IN_API void qorl_encode_left(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h,
                                   int32_t c) {
  copy_plane(src, dst, w, h, c);
}
STAND_IN_API void qorl_decode_left(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h,
                                   int32_t c) {
  const size_t n = plane_size(w, h, c);
  copy_plane(src, dst, w, h, c);
  if (n > 0) dst[n - 1] ^= 1;
}
#endif

#if defined(STAND_IN_BAD_RLE)
/* Stores each value as 4 raw bytes after a 1-byte header. */
STAND_IN_API int32_t qorl_rle_encode(const uint32_t* values, int32_t count, uint8_t* dst,
                                     int32_t* size) {
  const int32_t needed = 1 + 4 * count;
  const int32_t capacity = *size;
  *size = needed;
  if (capacity < needed) return -1;
  dst[0] = 4;
  memcpy(dst + 1, values, 4 * (size_t)count);
  return 0;
}
STAND_IN_API int32_t qorl_rle_decode(const uint8_t* src, int32_t length, uint32_t* values,
                                     int32_t capacity) {
  const int32_t count = (length - 1) / 4;
  if (count > capacity) return -1;
  memcpy(values, src + 1, 4 * (size_t)count);
  if (count > 0) values[0] ^= 1u;
  return count;
}
#endif

#if defined(STAND_IN_EMPTY)
STAND_IN_API int qorl_stand_in_has_nothing(void) { return 0; }
#endif
