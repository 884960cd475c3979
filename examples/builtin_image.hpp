// The demo's built-in test image.
#pragma once

#include "pnm.hpp"

namespace demo {

// 640 x 480 RGB with both kinds of content a codec meets: on the left a
// photo-like scene (smooth sky, shaded hills, sensor noise in every channel),
// on the right a flat-colour graphic with sharp edges (a title bar, boxes, a
// disc, stripes, a one-pixel grid and lines of text-like glyphs). The same
// bytes on every run.
image builtin_image();

}  // namespace demo
