/* A C program that uses the library the way an application does: built
 * against an installed qorl_core (CMake package or pkg-config) or against the
 * source tree as a subproject. It round-trips a small RGB plane through every
 * filter and exits 0 when all come back exact. */
#include <qorl_core.h>
#include <stdio.h>
#include <string.h>

typedef void (*filter_fn)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);

int main(void) {
  enum { width = 7, height = 5, channels = 3, size = width * height * channels };
  const filter_fn encoders[] = {qorl_encode_left, qorl_encode_up, qorl_encode_paeth,
                                qorl_encode_gradient};
  const filter_fn decoders[] = {qorl_decode_left, qorl_decode_up, qorl_decode_paeth,
                                qorl_decode_gradient};
  uint8_t samples[size], residuals[size], restored[size];
  int i, failures = 0;
  for (i = 0; i < size; ++i) samples[i] = (uint8_t)(i * 37 + (i / 5) * 11);
  for (i = 0; i < 4; ++i) {
    encoders[i](samples, residuals, width, height, channels);
    decoders[i](residuals, restored, width, height, channels);
    if (memcmp(samples, restored, size) != 0) ++failures;
  }
  printf("qorl_core %s: %d of 4 filters exact\n", QORL_CORE_VERSION_STRING, 4 - failures);
  return failures == 0 ? 0 : 1;
}
