/*
 * Composes the simulated screen as an array of pixels by painting windows back to front. Three
 * maps keyed by window handle hold what the setters were given: paints for other programs'
 * windows, pictures for layered ones, and capture affinities. composeScreen starts from a
 * background colour and hands each window to drawTree, which narrows the clip, picks one way of
 * painting by the kind of window, then recurses into the children. Composing only reads the maps;
 * entries of windows that have gone are dropped when a setter next runs on the same map.
 */
#include "gdi/screen.h"

#include <algorithm>
#include <map>

#include "quorvel/machine/system.h"
#include "user/window_table.h"

namespace quorvel::gdi {
namespace {

struct LayeredPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

std::map<HWND, machine::WindowPaint>& paints() {
  static std::map<HWND, machine::WindowPaint> m;
  return m;
}
std::map<HWND, LayeredPicture>& pictures() {
  static std::map<HWND, LayeredPicture> m;
  return m;
}
std::map<HWND, DWORD>& affinities() {
  static std::map<HWND, DWORD> m;
  return m;
}

// Handles are never reused, so entries of windows that have gone are dropped as
// they are met.
template <class Map>
void forgetGone(Map& m) {
  // erase returns the following iterator, so the loop never steps from an erased entry.
  for (auto it = m.begin(); it != m.end();) it = ui::findWindow(it->first) ? std::next(it) : m.erase(it);
}

// Rectangles that do not meet give an empty one, not a reversed one: spans 0..10 and 20..30 yield
// left 20, right 10, and right is then raised to 20.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

struct Canvas {
  std::vector<std::uint32_t>& pixels;
  // No bounds check: callers clip to the screen before they write.
  std::uint32_t& at(LONG x, LONG y) { return pixels[static_cast<std::size_t>(y) * screenWidth + x]; }
  void fill(const RECT& r, std::uint32_t colour) {
    for (LONG y = r.top; y < r.bottom; ++y) std::fill(&at(r.left, y), &at(r.left, y) + (r.right - r.left), colour);
  }
};

// Coverage 16 gives `over`, 0 gives `under`; the added 8 rounds to nearest. Channel 255 over 0 at
// coverage 4 is (1020 + 8) / 16 = 64.
std::uint32_t mix(std::uint32_t over, std::uint32_t under, unsigned coverage /* of 16 */) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>((a * coverage + b * (16 - coverage) + 8) / 16) << shift;
  }
  return out;
}

// An ellipse's edge pixels take the share of 4 × 4 sample points inside it.
void drawEllipse(Canvas& c, const RECT& e, const RECT& clip, std::uint32_t colour) {
  // Centre and radii come from the unclipped bounds, so clipping cuts the figure off instead of
  // squeezing it into the visible part.
  const double cx = (e.left + e.right) / 2.0, cy = (e.top + e.bottom) / 2.0;
  const double rx = (e.right - e.left) / 2.0, ry = (e.bottom - e.top) / 2.0;
  // Empty bounds would divide by zero below.
  if (rx <= 0 || ry <= 0) return;
  const RECT area = intersect(e, clip);
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) {
      unsigned inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in both directions.
          const double dx = (x + (sx + 0.5) / 4 - cx) / rx, dy = (y + (sy + 0.5) / 4 - cy) / ry;
          inside += dx * dx + dy * dy <= 1.0;
        }
      if (inside) c.at(x, y) = mix(colour, c.at(x, y), inside);
    }
}

RECT offset(const RECT& r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The window draws into a picture of its own size, of which the clipped part shows.
void drawItself(Canvas& c, const ui::Window& w, const RECT& clip, const machine::WindowPaint& p) {
  const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (width <= 0 || height <= 0 || clip.right <= clip.left || clip.bottom <= clip.top) return;
  // The buffer covers the whole window even if little of it shows, so the drawing neither shifts
  // nor rescales when the window is partly off the screen.
  std::vector<std::uint32_t> own(static_cast<std::size_t>(width) * height, p.hasFill ? p.fill : faceColour);
  p.draw(own.data(), width, height);
  for (LONG y = clip.top; y < clip.bottom; ++y) {
    // The clip lies within the window, so the offset is never negative: a window at x 100 clipped
    // from 120 is read from column 20.
    const std::uint32_t* row = &own[static_cast<std::size_t>(y - w.rect.top) * width + (clip.left - w.rect.left)];
    std::copy(row, row + (clip.right - clip.left), &c.at(clip.left, y));
  }
}

void drawPaint(Canvas& c, const ui::Window& w, const RECT& clip) {
  auto it = paints().find(w.handle);
  if (it == paints().end()) {
    c.fill(clip, faceColour);
    return;
  }
  const machine::WindowPaint& p = it->second;
  c.fill(clip, p.hasFill ? p.fill : faceColour);
  if (p.draw) drawItself(c, w, clip, p);
  for (const machine::Shape& s : p.shapes) {
    const RECT b = offset(s.bounds, w.rect.left, w.rect.top);
    if (s.kind == machine::Shape::rect)
      c.fill(intersect(b, clip), s.colour);
    else
      drawEllipse(c, b, clip, s.colour);
  }
}

// Premultiplied over: what lies under keeps the share the picture leaves it.
void blendPicture(Canvas& c, const ui::Window& w, const RECT& clip) {
  auto it = pictures().find(w.handle);
  if (it == pictures().end()) return;  // a layered window shows nothing until it is given a picture
  const LayeredPicture& p = it->second;
  // A picture smaller than its window leaves the remainder as it was; a larger one is cut at the
  // clip.
  const RECT area = intersect(clip, RECT{w.rect.left, w.rect.top, w.rect.left + p.width, w.rect.top + p.height});
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) {
      const std::uint32_t src = p.pixels[static_cast<std::size_t>(y - w.rect.top) * p.width + (x - w.rect.left)];
      const unsigned alpha = src >> 24;
      std::uint32_t& dst = c.at(x, y);
      std::uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const unsigned s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // With alpha 128, a source of 64 over 200 gives 64 + (200 * 127 + 127) / 255 = 164. The
        // cap stops a colour larger than its alpha allows from carrying into the next channel.
        out |= static_cast<std::uint32_t>(std::min(255u, s + (d * (255 - alpha) + 127) / 255)) << shift;
      }
      dst = out;
    }
}

enum class Capture { shown, hidden, black };

// A window without an entry counts as WDA_NONE.
Capture captureRule(HWND window) {
  auto it = affinities().find(window);
  if (it == affinities().end() || it->second == WDA_NONE) return Capture::shown;
  if (it->second == WDA_EXCLUDEFROMCAPTURE && machine::excludeFromCaptureKnown()) return Capture::hidden;
  return Capture::black;
}

// An invisible window hides its whole subtree, and children are confined to their parent's clip.
void drawTree(Canvas& c, const ui::Window& w, const RECT& parentClip, bool forCapture) {
  if (!(w.style & WS_VISIBLE)) return;
  const RECT clip = intersect(w.rect, parentClip);
  // Only windows that are not children are checked; returning early below also leaves out
  // everything inside them.
  if (forCapture && !(w.style & WS_CHILD)) {
    const Capture rule = captureRule(w.handle);
    if (rule == Capture::hidden) return;
    if (rule == Capture::black) {
      c.fill(clip, 0);
      return;
    }
  }
  if (w.foreign)
    drawPaint(c, w, clip);
  else if (w.exStyle & WS_EX_LAYERED)
    blendPicture(c, w, clip);
  else {
    // openGlPicture leaves this default untouched when nothing has been shown yet.
    std::uint32_t painted = toolColour;
    openGlPicture(w.handle, &painted);
    c.fill(clip, painted);
  }
  // Children are listed top first, so the bottom one is drawn first.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
    if (const ui::Window* child = ui::findWindow(*it)) drawTree(c, *child, clip, forCapture);
}

}  // namespace

// `pixels` must hold at least width * height entries, since blending indexes it by these sizes
// unchecked.
void setLayeredPicture(HWND window, int width, int height, std::vector<std::uint32_t> pixels) {
  forgetGone(pictures());
  pictures()[window] = LayeredPicture{width, height, std::move(pixels)};
}

void setAffinity(HWND window, DWORD affinity) {
  forgetGone(affinities());
  affinities()[window] = affinity;
}

DWORD affinityOf(HWND window) {
  auto it = affinities().find(window);
  return it == affinities().end() ? WDA_NONE : it->second;
}

}  // namespace quorvel::gdi

namespace quorvel::machine {

// Stores a copy, so changing the caller's paint later has no effect until it is set again.
void setWindowPaint(HWND window, const WindowPaint& paint) {
  gdi::forgetGone(gdi::paints());
  gdi::paints()[window] = paint;
}

std::vector<std::uint32_t> composeScreen(bool forCapture, HWND only) {
  using namespace gdi;
  // The result has the full screen size even for a single window, which keeps its screen position.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(screenWidth) * screenHeight, only ? 0 : desktopColour);
  Canvas canvas{pixels};
  const RECT screen{0, 0, screenWidth, screenHeight};
  if (only) {
    // Passing false ignores display affinity here, and a window that has gone yields an all-black
    // result.
    if (const ui::Window* w = ui::findWindow(only)) drawTree(canvas, *w, screen, false);
    return pixels;
  }
  const ui::Window* desktop = ui::desktopWindow();
  // Topmost windows stay above the rest, whatever the order they joined in.
  for (int topmostPass = 0; topmostPass < 2; ++topmostPass)
    for (auto it = desktop->children.rbegin(); it != desktop->children.rend(); ++it) {
      const ui::Window* w = ui::findWindow(*it);
      // Pass 0 takes the ordinary windows and pass 1 the topmost ones, each group keeping its
      // bottom-to-top order.
      if (w && ((w->exStyle & WS_EX_TOPMOST) != 0) == (topmostPass == 1)) drawTree(canvas, *w, screen, forCapture);
    }
  return pixels;
}

}  // namespace quorvel::machine
