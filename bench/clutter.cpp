/*
 * Makes synthetic cluttered frames from a seed, optionally with a marker blended in, as bottom-up
 * BGR rows. clutterScene picks a painter by the kind's name, the painter fills a float canvas,
 * placeMarker may lay the marker over it, and grab blurs, adds noise and rounds to bytes. One
 * generator runs through painter and grab, so an added or dropped draw changes whatever is drawn
 * after it. placeMarker draws nothing from it, so a frame with a marker has the same background
 * and noise as the one without.
 */
#include "clutter.h"

#include "detector.h"

#include <render.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// Holds three floats per pixel in B, G, R order, top row first. Values may leave 0..255, as the
// rippled wall does; grab clamps them at the end. at() does no bounds check, so callers clip
// first.
struct Canvas {
  int width, height;
  std::vector<float> bgr;
  float* at(int x, int y) { return bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

struct Colour {
  float b, g, r;
};

// Paints every pixel whose centre, in the shape's own frame (centre cx, cy,
// turned by angle), passes inside(u, v); u and v run over [-1, 1] across the
// shape's half sizes hx and hy.
template <typename Inside>
void paint(Canvas& canvas, double cx, double cy, double hx, double hy, double angle, Inside inside) {
  const double c = std::cos(angle), s = std::sin(angle);
  // The half diagonal plus a pixel bounds the shape at any angle: hx = 30 and hy = 40 give a reach
  // of 51.
  const double reach = std::hypot(hx, hy) + 1;
  // Clipping to the canvas lets shapes hang over an edge; one wholly outside leaves an empty loop.
  const int x0 = std::max(0, static_cast<int>(cx - reach)),
            x1 = std::min(canvas.width - 1, static_cast<int>(cx + reach));
  const int y0 = std::max(0, static_cast<int>(cy - reach)),
            y1 = std::min(canvas.height - 1, static_cast<int>(cy + reach));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // The offset is turned back by the angle and divided by the half sizes. At angle 0 with hx =
      // 20, a pixel 10 to the right has u = 0.5.
      const double dx = x - cx, dy = y - cy;
      const double u = (c * dx + s * dy) / hx, v = (-s * dx + c * dy) / hy;
      if (std::fabs(u) > 1 || std::fabs(v) > 1) continue;
      // Left unset here, so inside() must fill it whenever it returns true.
      Colour colour;
      if (inside(u, v, colour)) {
        float* p = canvas.at(x, y);
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
      }
    }
}

// The random room: a shaded wall with boxes, ellipses, cables, cloths, framed
// squares and stripes on it.
void paintShapes(Canvas& canvas, std::mt19937_64& rng) {
  const int width = canvas.width, height = canvas.height;
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto colour = [&]() -> Colour {
    // Dark ink is common in real rooms and is what the threshold keys on.
    if (uniform(0, 1) < 0.4) {
      const float k = static_cast<float>(uniform(0, 70));
      return {k, k, k};
    }
    // Braced initialisers are evaluated left to right, which fixes the draws as blue, green, red.
    return {static_cast<float>(uniform(0, 255)), static_cast<float>(uniform(0, 255)),
            static_cast<float>(uniform(0, 255))};
  };

  const Colour left = colour(), right = colour();
  const double fx = uniform(0.005, 0.03), fy = uniform(0.005, 0.03), phase = uniform(0, 6.3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // w runs from 0 at the left edge to 1 at the right, blending the two wall colours.
      const float w = static_cast<float>(x) / static_cast<float>(width - 1);
      // The same ripple, up to 20 levels either way, is added to all three channels, so it shades
      // the wall and does not tint it.
      const float ripple = static_cast<float>(20 * std::sin(fx * x + fy * y + phase));
      float* p = canvas.at(x, y);
      p[0] = left.b + (right.b - left.b) * w + ripple;
      p[1] = left.g + (right.g - left.g) * w + ripple;
      p[2] = left.r + (right.r - left.r) * w + ripple;
    }

  // The cast truncates, so a room gets 25 to 44 shapes.
  const int shapes = static_cast<int>(uniform(25, 45));
  for (int i = 0; i < shapes; ++i) {
    const double cx = uniform(0, width), cy = uniform(0, height);
    const double angle = uniform(0, M_PI);
    // Truncation gives kinds 0 to 5; the final else takes 5, the stripes.
    const int kind = static_cast<int>(uniform(0, 6));
    // Both colours are drawn for every kind, though only cloth and stripes use the second. Drawing
    // it only where needed would shift the random sequence and change every seeded room.
    const Colour ink = colour(), other = colour();
    if (kind == 0) {  // a plain box
      paint(canvas, cx, cy, uniform(5, 90), uniform(5, 90), angle, [&](double, double, Colour& c) {
        c = ink;
        return true;
      });
    } else if (kind == 1) {  // an ellipse
      paint(canvas, cx, cy, uniform(5, 80), uniform(5, 80), angle, [&](double u, double v, Colour& c) {
        c = ink;
        return u * u + v * v <= 1;
      });
    } else if (kind == 2) {  // a bar or a cable
      // These are half sizes, so a bar is 80 to 500 pixels long and 2 to 12 thick.
      paint(canvas, cx, cy, uniform(40, 250), uniform(1, 6), angle, [&](double, double, Colour& c) {
        c = ink;
        return true;
      });
    } else if (kind == 3) {  // a checked cloth
      const int n = static_cast<int>(uniform(2, 9));
      paint(canvas, cx, cy, uniform(20, 90), uniform(20, 90), angle, [&](double u, double v, Colour& c) {
        // Maps [-1, 1] to a cell number: with n = 4, u = 0.2 gives 2.4 and so cell 2. At u = 1 the
        // number reaches n, which is harmless because only the parity of a + b is used.
        const int a = static_cast<int>((u + 1) * n / 2), b = static_cast<int>((v + 1) * n / 2);
        c = (a + b) % 2 ? ink : other;
        return true;
      });
    } else if (kind == 4) {  // a framed square with random cells: the closest thing to a marker
      const int n = static_cast<int>(uniform(2, 7));
      std::vector<int> cells(static_cast<std::size_t>(n) * n);
      for (int& cell : cells) cell = uniform(0, 1) < 0.5;
      const double half = uniform(15, 90);
      // Only the blue field is read, as a grey level; the two zeros never reach the canvas.
      const Colour dark{static_cast<float>(uniform(0, 50)), 0, 0};
      const Colour light{static_cast<float>(uniform(180, 255)), 0, 0};
      paint(canvas, cx, cy, half, half, angle, [&](double u, double v, Colour& c) {
        // The inner half of the square holds the cells, leaving a dark border a quarter of the
        // side wide all round.
        const bool border = std::fabs(u) > 0.5 || std::fabs(v) > 0.5;
        // At u = 0.5 the product is n, which min brings back to the last cell. In the border the
        // index can be negative, as at u = -1, so the test of border must stay ahead of the cells
        // lookup below.
        const int a = std::min(n - 1, static_cast<int>((u + 0.5) * n));
        const int b = std::min(n - 1, static_cast<int>((v + 0.5) * n));
        const float k = border || cells[static_cast<std::size_t>(b) * n + a] ? dark.b : light.b;
        c = {k, k, k};
        return true;
      });
    } else {  // stripes, like blinds or a book shelf
      const double period = uniform(3, 20);
      paint(canvas, cx, cy, uniform(20, 120), uniform(20, 120), angle, [&](double u, double, Colour& c) {
        // Across the shape (u + 1) * 100 runs from 0 to 200, so a period of 20 gives ten stripes
        // whatever the size of the shape. The period is thus a share of the width, not a pixel
        // count.
        c = std::fmod((u + 1) * 100 / period, 2.0) < 1 ? ink : other;
        return true;
      });
    }
  }
}

// A light wall with many small dark blobs: dots, nail heads, a spotted cloth.
void paintBlobs(Canvas& canvas, std::mt19937_64& rng, int count) {
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (float& v : canvas.bgr) v = 200;
  for (int i = 0; i < count; ++i) {
    const float k = static_cast<float>(uniform(10, 70));
    // Radii are meant for a frame 640 wide and grow with it: 3 to 12 pixels become 6 to 24 at
    // 1280.
    const double r = uniform(3, 12) * canvas.width / 640.0;
    paint(canvas, uniform(0, canvas.width), uniform(0, canvas.height), r, r * uniform(0.6, 1.0), uniform(0, M_PI),
          [&](double u, double v, Colour& c) {
            c = {k, k, k};
            return u * u + v * v <= 1;
          });
  }
}

// Fine dark texture over the whole frame: cells of `cell` pixels, each dark or
// light at random, like a shelf of spines or a coarse weave.
void paintTexture(Canvas& canvas, std::mt19937_64& rng, int cell) {
  std::uniform_real_distribution<float> dark(10, 70), light(140, 230);
  // The extra column and row cover a cell cut off by the frame's edge. At 640 pixels and cell 4
  // that makes 161 columns, of which the last index used is 639 / 4 = 159.
  const int cols = canvas.width / cell + 1, rows = canvas.height / cell + 1;
  std::vector<float> level(static_cast<std::size_t>(cols) * rows);
  // One draw picks dark or light and a second the level, so no cell falls between 70 and 140.
  for (float& v : level) v = rng() & 1 ? dark(rng) : light(rng);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const float k = level[static_cast<std::size_t>(y / cell) * cols + x / cell];
      float* p = canvas.at(x, y);
      p[0] = p[1] = p[2] = k;
    }
}

// Many framed squares with random cells: decoys that look like markers.
void paintDecoys(Canvas& canvas, std::mt19937_64& rng, int count) {
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (float& v : canvas.bgr) v = 190;
  const double scale = canvas.width / 640.0;
  // Decoys are painted in turn and may overlap, a later one covering part of an earlier one.
  for (int i = 0; i < count; ++i) {
    const int n = static_cast<int>(uniform(2, 7));
    std::vector<int> cells(static_cast<std::size_t>(n) * n);
    for (int& cell : cells) cell = uniform(0, 1) < 0.5;
    const double half = uniform(8, 30) * scale;
    const float dark = static_cast<float>(uniform(0, 50)), light = static_cast<float>(uniform(180, 255));
    paint(canvas, uniform(0, canvas.width), uniform(0, canvas.height), half, half, uniform(0, M_PI),
          [&](double u, double v, Colour& c) {
            const bool border = std::fabs(u) > 0.5 || std::fabs(v) > 0.5;
            // Same indexing as the framed square in paintShapes: min handles the far edge, and
            // border keeps outside indices away from cells.
            const int a = std::min(n - 1, static_cast<int>((u + 0.5) * n));
            const int b = std::min(n - 1, static_cast<int>((v + 0.5) * n));
            const float k = border || cells[static_cast<std::size_t>(b) * n + a] ? dark : light;
            c = {k, k, k};
            return true;
          });
  }
}

// A slightly soft lens and a little sensor noise, then the grabber's layout.
std::vector<std::uint8_t> grab(const Canvas& canvas, std::mt19937_64& rng) {
  const int width = canvas.width, height = canvas.height;
  std::normal_distribution<float> noise(0.0f, 3.0f);
  const int stride = quorvel::render::bgr24Stride(width);
  std::vector<std::uint8_t> grabbed(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    // The output is stored bottom row first: in a 480-line frame, canvas row 0 lands in row 479.
    // Bytes between the pixels and the stride stay zero.
    std::uint8_t* row = grabbed.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        float sum = 0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // Clamping repeats the edge pixels, so the 3x3 mean has nine samples everywhere and
            // the frame's rim does not darken.
            const int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
            sum += canvas.bgr[(static_cast<std::size_t>(yy) * width + xx) * 3 + ch];
            ++count;
          }
        const float v = sum / static_cast<float>(count) + noise(rng);
        // Clamping has to come before the narrowing cast, or a noisy -4 would wrap round to 252.
        row[3 * x + ch] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
  }
  return grabbed;
}

// The marker on a white card (a tenth of its width on each side), rendered over
// black and over white: where the two differ the scene shows through, in
// proportion, so edges keep their coverage.
void placeMarker(Canvas& canvas, const render::Image& marker, const FrameSpec& spec, const ARParam& param) {
  // A marker 200 pixels wide gets a margin of 20 and a card 240 wide; the max keeps at least one
  // white pixel around tiny images.
  const int margin = std::max(1, marker.width / 10);
  render::Image card;
  card.width = marker.width + 2 * margin;
  card.height = marker.height + 2 * margin;
  card.channels = marker.channels;
  card.pixels.assign(static_cast<std::size_t>(card.width) * card.height * card.channels, 255);
  for (int y = 0; y < marker.height; ++y)
    std::copy_n(marker.pixels.data() + static_cast<std::size_t>(y) * marker.width * marker.channels,
                marker.width * marker.channels,
                card.pixels.data() + ((static_cast<std::size_t>(y) + margin) * card.width + margin) * card.channels);
  // The card's physical width grows in the same ratio, 240 / 200 = 1.2 in that case, so the marker
  // inside keeps its true size and the pose in spec still holds for it.
  const double cardWidth = markerWidthMm * card.width / marker.width;
  double conv[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) conv[r][c] = spec.truth.R[r][c];
    conv[r][3] = spec.truth.t[r];
  }
  render::Options options = frameOptions(spec);
  // Renderer noise would differ from coverage in the subtraction below; grab adds noise to the
  // whole frame later.
  options.noiseSigma = 0;
  render::Frame overBlack, overWhite;
  for (int i = 0; i < 3; ++i) options.background[i] = 0;
  if (!render::renderMarker(card, cardWidth, conv, param, options, overBlack))
    throw std::runtime_error("the renderer refused a clutter frame");
  for (int i = 0; i < 3; ++i) options.background[i] = 255;
  render::renderMarker(card, cardWidth, conv, param, options, overWhite);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * canvas.width + x;
      float* p = canvas.at(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const float black = overBlack.bgra[i * 4 + ch], white = overWhite.bgra[i * 4 + ch];
        // seen is the share of background in the pixel. With 60 over black and 162 over white it
        // is 102 / 255 = 0.4, so a canvas value of 200 becomes 60 + 0.4 * 200 = 140.
        const float seen = (white - black) / 255.0f;
        p[ch] = black + seen * p[ch];
      }
    }
}

}  // namespace

const std::vector<ClutterKind>& clutterKinds() {
  // The number is a count for blobs and decoys and a cell size at 640 wide for textures, so 4
  // becomes 8 at 1280; shapes ignore it. The names choose the painter in clutterScene, and
  // clutterFrame relies on shapes being first.
  static const std::vector<ClutterKind> kinds = {{"shapes", 0},       {"400 blobs", 400},    {"texture 4 px", 4},
                                                 {"texture 8 px", 8}, {"texture 16 px", 16}, {"80 decoys", 80}};
  return kinds;
}

std::vector<std::uint8_t> clutterScene(const ClutterKind& kind, int width, int height, std::uint64_t seed,
                                       const render::Image* marker, const FrameSpec* spec, const ARParam* param) {
  std::mt19937_64 rng(seed);
  Canvas canvas{width, height, std::vector<float>(static_cast<std::size_t>(width) * height * 3)};
  const std::string name = kind.name;
  // Names are matched by text, and one that matches no test is painted as decoys, so a new kind
  // needs its own branch here.
  if (name == "shapes")
    paintShapes(canvas, rng);
  else if (name.rfind("texture", 0) == 0)
    paintTexture(canvas, rng, kind.amount * width / 640);
  else if (name.find("blobs") != std::string::npos)
    paintBlobs(canvas, rng, kind.amount);
  else
    paintDecoys(canvas, rng, kind.amount);
  // Marker, spec and camera work only together; with one of them null the frame is clutter alone.
  // The marker goes in before grab, so it gets the same blur and noise as its surroundings.
  if (marker && spec && param) placeMarker(canvas, *marker, *spec, *param);
  return grab(canvas, rng);
}

std::vector<std::uint8_t> clutterFrame(int width, int height, std::uint64_t seed) {
  return clutterScene(clutterKinds()[0], width, height, seed, nullptr, nullptr, nullptr);
}

}  // namespace bench
