#include "builtin_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace demo {
namespace {

constexpr int image_width = 640;
constexpr int image_height = 480;
constexpr int photo_width = image_width / 2;

struct rgb {
  double r, g, b;
};

// A small linear congruential generator: the image must not depend on the
// standard library's distributions, which differ between implementations.
class noise_source {
 public:
  // Roughly bell-shaped integer noise in [-3, 3]: the sum of three draws.
  int next() {
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
      state_ = state_ * 1664525u + 1013904223u;
      sum += static_cast<int>((state_ >> 30) & 3u);
    }
    return sum - 4;
  }

 private:
  std::uint32_t state_ = 12345;
};

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

rgb mix(const rgb& a, const rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The photo-like half: sky fading towards the horizon, a sun glow, and
// rolling hills with shading and fine texture; the horizon is soft.
rgb photo_pixel(int x, int y) {
  const double fx = x / static_cast<double>(photo_width);
  const double fy = y / static_cast<double>(image_height);
  const rgb sky_top{70, 120, 200}, sky_low{200, 215, 230};
  rgb sky = mix(sky_top, sky_low, fy / 0.55);
  const double sun = std::exp(-((fx - 0.7) * (fx - 0.7) + (fy - 0.18) * (fy - 0.18)) * 60.0);
  sky = mix(sky, rgb{255, 240, 200}, 0.8 * sun);

  const double horizon = 0.52 + 0.06 * std::sin(7.0 * fx + 0.5) + 0.03 * std::sin(19.0 * fx);
  const double shade = 0.75 + 0.25 * std::sin(11.0 * fx - 9.0 * fy);
  const double texture = 6.0 * std::sin(0.9 * x) * std::sin(0.7 * y);
  const rgb grass{(70 + 40 * fy) * shade + texture, (110 + 30 * fy) * shade + texture,
                  40 * shade + texture / 2};
  return mix(sky, grass, smoothstep(horizon - 0.004, horizon + 0.004, fy));
}

// One-pixel glyph strokes: each glyph is a 5 x 7 cell whose pixels follow
// bits of a hash, with a gap between glyphs and between lines.
bool glyph_pixel(int gx, int gy) {
  const int cell_x = gx / 7, cell_y = gy / 11;
  const int px = gx % 7, py = gy % 11;
  if (px >= 5 || py >= 7) return false;
  std::uint32_t h = static_cast<std::uint32_t>(cell_x) * 73856093u ^
                    static_cast<std::uint32_t>(cell_y) * 19349663u;
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  if ((h >> 28) == 0) return false;  // an occasional space between words
  return ((h >> static_cast<unsigned>(py * 5 + px) % 28) & 1u) != 0;
}

// The graphic half: flat colours only, every edge one pixel sharp.
rgb graphic_pixel(int gx, int y) {
  const rgb white{245, 245, 240}, title{30, 40, 90}, red{200, 30, 40}, blue{20, 60, 180},
      black{10, 10, 10}, grid{200, 200, 200}, yellow{250, 200, 40};
  if (y < 28) return (gx > 290 && gx < 312 && y > 6 && y < 22) ? red : title;
  if (gx > 20 && gx < 300 && y > 40 && y < 130 && glyph_pixel(gx - 21, y - 41)) return black;
  if (gx > 40 && gx < 170 && y > 150 && y < 250) return red;
  if ((gx - 230) * (gx - 230) + (y - 210) * (y - 210) < 55 * 55) return blue;
  if (gx > 100 && gx < 220 && y > 230 && y < 300) return yellow;
  if (y > 420 && ((gx + y) / 16) % 2 == 0) return black;
  if (y > 310 && y < 410 && (gx % 20 == 0 || y % 20 == 0)) return grid;
  return white;
}

std::uint8_t to_sample(double v, int noise) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)) + noise, 0, 255));
}

}  // namespace

image builtin_image() {
  image img;
  img.width = image_width;
  img.height = image_height;
  img.channels = 3;
  img.samples.resize(static_cast<std::size_t>(image_width) * image_height * 3);
  noise_source noise;
  std::uint8_t* out = img.samples.data();
  for (int y = 0; y < image_height; ++y) {
    for (int x = 0; x < image_width; ++x, out += 3) {
      if (x < photo_width) {
        const rgb c = photo_pixel(x, y);
        out[0] = to_sample(c.r, noise.next());
        out[1] = to_sample(c.g, noise.next());
        out[2] = to_sample(c.b, noise.next());
      } else {
        const rgb c = graphic_pixel(x - photo_width, y);
        out[0] = to_sample(c.r, 0);
        out[1] = to_sample(c.g, 0);
        out[2] = to_sample(c.b, 0);
      }
    }
  }
  return img;
}

}  // namespace demo
