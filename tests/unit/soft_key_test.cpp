// The software colour key on the layer's simulated screen: which path a graph takes,
// the popup it makes, what the user then sees pixel by pixel, the rule against
// feeding on our own picture, and the sites of the path's own failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_list.h"
#include "capture/capture_graph.h"
#include "com/object.h"
#include "display/key_compose.h"
#include "display/soft_key.h"
#include "graph_filters.h"
#include "quorvel/machine/driver.h"
#include "quorvel/machine/screen.h"
#include "tool_fixture.h"

namespace {

constexpr int docLeft = 100, docTop = 100, docWidth = 320, docHeight = 240;
constexpr std::uint32_t key = 0xFF00FF, skin = 0xE0B090, coat = 0x3050A0;

// Poser's structure with the document window painted in the key, a figure (an
// antialiased ellipse for the head, a block for the body) drawn over it; a camera
// of noise, so that every frame pixel differs from its neighbours.
std::string scenario(const std::string& system, const std::string& faults = "[]") {
  return R"({"desktop": [{"class": "wxWindowClassNR", "rect": [0, 0, 800, 600], "children": [
      {"class": "wxWindowClass", "rect": [0, 0, 800, 600], "children": [
        {"class": "wxWindowClass", "title": "puiwxsplitter", "rect": [0, 0, 4, 600]},
        {"class": "wxWindowClass", "title": "panel", "rect": [100, 100, 420, 340],
         "paint": {"fill": "ff00ff", "shapes": [{"ellipse": [120, 20, 200, 100], "colour": "e0b090"},
                                                  {"rect": [130, 100, 190, 240], "colour": "3050a0"}]}}]}]}],
    "cameras": [{"name": "Noise", "width": 160, "height": 120, "fps": 30, "scene": {"motion": "noise", "seed": 3}}],
    "system": )" +
         system + R"(, "faults": )" + faults + "}";
}

const char* const modern = R"({"windows_version": "10.0.19045", "missing_classes": ["CLSID_OverlayMixer"]})";

class SoftKeyTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    liveAtStart = quorvel::com::liveObjects();
  }
  void TearDown() override {
    teardownGraph();
    closeGraph();
    EXPECT_EQ(quorvel::com::liveObjects(), liveAtStart) << "COM objects outlived the graph";
    if (appState.videoOwner) DestroyWindow(appState.videoOwner);
    if (appState.cameraList) DestroyWindow(appState.cameraList);
    ToolTest::TearDown();
  }

  // Start-up's steps that matter here, on the scenario's machine.
  int start(const std::string& json) {
    loadScenario(json);
    appState.documentWindow = FindWindowExA(
        FindWindowExA(FindWindowExA(nullptr, nullptr, "wxWindowClassNR", nullptr), nullptr, nullptr, nullptr), nullptr,
        nullptr, "panel");
    appState.colourKey = static_cast<INT>(key);
    appState.cameraList =
        CreateWindowExA(0, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    appState.videoOwner = CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, docLeft, docTop, docWidth, docHeight, nullptr,
                                          nullptr, nullptr, nullptr);
    underBefore = quorvel::machine::composeScreen(false);
    if (!openGraph() || !listCameras(appState.cameraList)) return 0;
    return buildGraph(appState.videoOwner, 0, key, 0, 0, docWidth, docHeight, &appState.frameWidth,
                      &appState.frameHeight);
  }

  // Compositions as the timer makes them, once the camera has delivered a frame.
  // softKey.frame is the frame of the picture on the screen, whatever the camera has
  // delivered since.
  void compose(int times = 1) {
    LONG size = 0;
    for (int i = 0; i < 500 && !queryFrameBytes(&size); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(size, 0) << "the camera delivered no frame";
    for (int i = 0; i < times; ++i) composeSoftKey();
  }

  static std::uint32_t at(const std::vector<std::uint32_t>& screen, int x, int y) {
    return screen[static_cast<std::size_t>(y) * quorvel::machine::screenWidth + x] & 0xFFFFFF;
  }
  // The camera pixel stretched onto view pixel (x, y), from the frame the last
  // composition used: bottom-up rows of 160 × 3 bytes.
  static std::uint32_t cameraAt(int x, int y, const BYTE* frame = softKey.frame) {
    const int fx = x * 160 / docWidth, fy = 119 - y * 120 / docHeight;
    const BYTE* p = frame + fy * 480 + fx * 3;
    return (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  }
  static bool nearKey(std::uint32_t p) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = (p >> shift) & 0xFF, b = (key >> shift) & 0xFF;
      if (a - b > 32 || b - a > 32) return false;
    }
    return true;
  }

  std::vector<std::uint32_t> underBefore;
  long liveAtStart = 0;
};

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The key's tolerance at its edges, and at the ends of a channel's range, where
// the range is cut off rather than wrapped around.
TEST(KeyCompose, ToleranceHoldsToItsEdgesAndClampsAtTheEndsOfAChannel) {
  struct Case {
    DWORD key, under;
    bool camera;
  } cases[] = {
      {0xFF00FF, 0xFF00FF, true},  {0xFF00FF, 0xDF20DF, true},  {0xFF00FF, 0xDE00FF, false},
      {0xFF00FF, 0xFF2100, false}, {0xFF00FF, 0xFF21FF, false}, {0x000000, 0x202020, true},
      {0x000000, 0xFFFFFF, false}, {0xFFFFFF, 0x000000, false}, {0x808080, 0x60A060, true},
      {0x808080, 0x5F8080, false},
  };
  // One 2 × 1 frame, bottom-up with its row padded to 8 bytes: blue, green, red.
  const BYTE frame[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0};
  int columns[2], rows[1];
  const KeyFrame f{frame, 2, 1};
  fillKeyScale(f, 2, 1, KeyScale{columns, rows});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key << " over " << c.under);
    const DWORD under[2] = {c.under, c.under};
    DWORD out[2] = {1, 1};
    composeKeyed(f, KeyScale{columns, rows}, under, out, 2, 1, c.key);
    EXPECT_EQ(out[0], c.camera ? 0xFF332211u : 0u);
    EXPECT_EQ(out[1], c.camera ? 0xFF665544u : 0u);
    EXPECT_EQ(isKeyPixel(c.under, c.key), c.camera ? 1 : 0);
  }
}

// The fast composition against the plain pixel-by-pixel one, byte for byte: views as
// large as the frame and stretched, widths that leave every remainder of the SIMD
// steps and of a stretch (two, three and 3.2 times as wide, whose steps repeat every
// one, three and two steps), a frame whose last row ends without padding (the fast
// gather must not read past it), and screen pixels on both sides of every edge of
// the key's range, with the DIB's unused byte set at random.
TEST(KeyCompose, FastPictureEqualsThePlainOneByteForByte) {
  struct Case {
    int frameWidth, frameHeight, viewWidth, viewHeight;
    DWORD key;
  } cases[] = {
      {1, 1, 1, 1, 0xFF00FF},         {3, 2, 3, 2, 0xFF00FF},         {4, 3, 4, 3, 0x000000},
      {257, 5, 257, 5, 0xFFFFFF},     {300, 7, 300, 7, 0x808080},     {160, 120, 320, 240, 0xFF00FF},
      {160, 120, 517, 263, 0x20E0FF}, {640, 4, 200, 9, 0xFF00FF},     {5, 3, 1031, 4, 0x00FF00},
      {256, 3, 256, 3, 0xFF00FF},     {160, 120, 187, 140, 0xFF00FF}, {160, 120, 480, 130, 0x00FF00},
      {160, 120, 512, 130, 0xFF00FF},
  };
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " to " << c.viewWidth << "x"
                                    << c.viewHeight << " key " << std::hex << c.key);
    const int stride = (c.frameWidth * 3 + 3) & ~3;
    // Exactly the frame's bytes, so reading past them is a fault the sanitizers see.
    std::vector<BYTE> frame(static_cast<std::size_t>(stride) * c.frameHeight);
    for (BYTE& b : frame) b = static_cast<BYTE>(next());
    const std::size_t pixels = static_cast<std::size_t>(c.viewWidth) * c.viewHeight;
    std::vector<DWORD> under(pixels), fast(pixels, 1), plain(pixels, 2);
    for (DWORD& p : under) {
      DWORD v = next() << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        // The key's channel, a level just inside or just outside its tolerance, or anything.
        const int k = static_cast<int>((c.key >> shift) & 0xFF);
        const int offsets[] = {0, keyTolerance, keyTolerance + 1, -keyTolerance, -keyTolerance - 1};
        int level = next() % 6 == 5 ? static_cast<int>(next() & 0xFF) : k + offsets[next() % 5];
        level = level < 0 ? 0 : level > 255 ? 255 : level;
        v |= static_cast<DWORD>(level) << shift;
      }
      p = v;
    }
    std::vector<int> columns(static_cast<std::size_t>(c.viewWidth)), rows(static_cast<std::size_t>(c.viewHeight));
    const KeyFrame f{frame.data(), c.frameWidth, c.frameHeight};
    const KeyScale scale{columns.data(), rows.data()};
    fillKeyScale(f, c.viewWidth, c.viewHeight, scale);
    composeKeyedByPixel(f, scale, under.data(), plain.data(), c.viewWidth, c.viewHeight, c.key);
    // Every form this processor runs: SSE2, SSSE3, AVX2.
    const int before = keyComposeForm(2);
    for (int form = 0; form <= before; ++form) {
      SCOPED_TRACE(testing::Message() << "form " << form);
      keyComposeForm(form);
      std::vector<DWORD> picture(pixels, 3);
      composeKeyed(f, scale, under.data(), picture.data(), c.viewWidth, c.viewHeight, c.key);
      EXPECT_EQ(picture, plain);
    }
    keyComposeForm(before);
    composeKeyed(f, scale, under.data(), fast.data(), c.viewWidth, c.viewHeight, c.key);
    if (pixels >= 16) {  // both kinds of pixel, or the case shows nothing
      const long long shown = std::count_if(plain.begin(), plain.end(), [](DWORD p) { return p != 0; });
      EXPECT_GT(shown, 0);
      EXPECT_LT(shown, static_cast<long long>(pixels));
    }
    ASSERT_EQ(fast, plain);
  }
}

// The composition keeps its set-up from one picture to the next while the sizes stay:
// columns that change at the same sizes (moved by a frame pixel, then mirrored, then
// back) must each give the plain picture, in every form.
TEST(KeyCompose, NewColumnsAtTheSameSizesGiveTheirOwnPicture) {
  const int frameWidth = 160, frameHeight = 120, viewWidth = 328, viewHeight = 180;
  const int stride = (frameWidth * 3 + 3) & ~3;
  std::vector<BYTE> frame(static_cast<std::size_t>(stride) * frameHeight);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7 + i / 5);
  const std::size_t pixels = static_cast<std::size_t>(viewWidth) * viewHeight;
  std::vector<DWORD> under(pixels);
  for (std::size_t i = 0; i < pixels; ++i) under[i] = i % 5 ? 0xFF00FF : 0x123456;
  std::vector<int> columns(viewWidth), rows(viewHeight);
  const KeyFrame f{frame.data(), frameWidth, frameHeight};
  const KeyScale scale{columns.data(), rows.data()};
  fillKeyScale(f, viewWidth, viewHeight, scale);
  const std::vector<int> fitted = columns;
  std::vector<int> moved = fitted, mirrored(fitted.rbegin(), fitted.rend());
  for (int& c : moved) c = c + 3 < 3 * frameWidth ? c + 3 : c;
  const int before = keyComposeForm(2);
  for (int form = 0; form <= before; ++form) {
    keyComposeForm(form);
    int turn = 0;
    const std::vector<int>* turns[] = {&fitted, &moved, &mirrored, &fitted};
    for (const std::vector<int>* cols : turns) {
      SCOPED_TRACE(testing::Message() << "form " << form << " columns " << turn++);
      std::copy(cols->begin(), cols->end(), columns.begin());
      std::vector<DWORD> plain(pixels, 1), picture(pixels, 2);
      composeKeyedByPixel(f, scale, under.data(), plain.data(), viewWidth, viewHeight, 0xFF00FF);
      composeKeyed(f, scale, under.data(), picture.data(), viewWidth, viewHeight, 0xFF00FF);
      ASSERT_EQ(picture, plain);
    }
  }
  keyComposeForm(before);
}

// Pictures large enough to be streamed past the caches (the threshold brought down to
// them, whatever this processor's cache): a page-aligned one of whole cache lines a
// row, as a DIB section is, which every form streams; the same 4 bytes off and a width
// that is not, where AVX2 stores plainly and SSE2 streams from the first aligned
// pixel; and a stretched frame, its rows whole cache lines or not, and six times as
// wide (the last frame pixels' view pixels, more than a few, leave the wide steps at a
// place that is not a whole step's). Each form must give the plain picture byte for
// byte.
TEST(KeyCompose, StreamedLargePictureEqualsThePlainOne) {
  struct Case {
    int frameWidth, frameHeight, viewWidth, viewHeight, offset;
  } cases[] = {{1024, 1024, 1024, 1024, 0}, {1024, 1024, 1024, 1024, 4}, {1030, 1020, 1030, 1020, 0},
               {512, 384, 1024, 1040, 0},   {512, 384, 1030, 1020, 0},   {160, 120, 960, 1100, 0}};
  constexpr DWORD key = 0xFF00FF;
  std::uint32_t seed = 4242;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const long long streamedBefore = keyComposeStreamedFrom(4LL << 20);
  const int before = keyComposeForm(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " to " << c.viewWidth << "x"
                                    << c.viewHeight << ", " << c.offset << " bytes into a page");
    const int stride = (c.frameWidth * 3 + 3) & ~3;
    std::vector<BYTE> frame(static_cast<std::size_t>(stride) * c.frameHeight);
    for (BYTE& b : frame) b = static_cast<BYTE>(next());
    const std::size_t pixels = static_cast<std::size_t>(c.viewWidth) * c.viewHeight;
    ASSERT_GE(pixels * 4, std::size_t{4} << 20);
    std::vector<DWORD> under(pixels), plain(pixels);
    // Key and figure in runs of random length, with pixels just in and out of range.
    for (std::size_t i = 0; i < pixels;) {
      const DWORD p = next() % 2 ? key : next() % 2 ? 0xDF20DF : 0xDE00FF;
      for (std::size_t run = next() % 50; run-- && i < pixels; ++i) under[i] = p | (next() << 24);
    }
    std::vector<int> columns(static_cast<std::size_t>(c.viewWidth)), rows(static_cast<std::size_t>(c.viewHeight));
    const KeyFrame f{frame.data(), c.frameWidth, c.frameHeight};
    const KeyScale scale{columns.data(), rows.data()};
    fillKeyScale(f, c.viewWidth, c.viewHeight, scale);
    composeKeyedByPixel(f, scale, under.data(), plain.data(), c.viewWidth, c.viewHeight, key);
    // A page-aligned picture with room for the offset.
    const std::size_t bytes = (pixels * 4 + c.offset + 4095) & ~std::size_t{4095};
    std::unique_ptr<BYTE, decltype(&std::free)> page(static_cast<BYTE*>(std::aligned_alloc(4096, bytes)), &std::free);
    ASSERT_TRUE(page);
    DWORD* picture = reinterpret_cast<DWORD*>(page.get() + c.offset);
    for (int form = 0; form <= before; ++form) {
      SCOPED_TRACE(testing::Message() << "form " << form);
      keyComposeForm(form);
      std::fill(picture, picture + pixels, 7);
      composeKeyed(f, scale, under.data(), picture, c.viewWidth, c.viewHeight, key);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), picture));
    }
  }
  keyComposeForm(before);
  keyComposeStreamedFrom(streamedBefore);
}

// Compositions on one screen copy, with a new camera frame each time, then a new copy
// in the same buffer under a new number: every picture equals the plain one, in every
// form, whether it came from the copy or from the key's runs kept from it, and a copy
// of noise (runs too short to keep) still composes from the copy.
TEST(KeyCompose, PictureOnAKeptCopyEqualsThePlainOneAndFollowsEachNewCopy) {
  struct Case {
    int frameWidth, frameHeight, viewWidth, viewHeight;
  } cases[] = {{300, 7, 300, 7}, {160, 120, 517, 263}, {160, 120, 320, 240}, {640, 4, 200, 9}, {5, 3, 1031, 4}};
  constexpr DWORD key = 0xFF00FF;
  std::uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " to " << c.viewWidth << "x"
                                    << c.viewHeight);
    const int stride = (c.frameWidth * 3 + 3) & ~3;
    std::vector<BYTE> frame(static_cast<std::size_t>(stride) * c.frameHeight);
    const std::size_t pixels = static_cast<std::size_t>(c.viewWidth) * c.viewHeight;
    std::vector<DWORD> under(pixels), plain(pixels), picture(pixels);
    std::vector<int> columns(static_cast<std::size_t>(c.viewWidth)), rows(static_cast<std::size_t>(c.viewHeight));
    const KeyFrame f{frame.data(), c.frameWidth, c.frameHeight};
    const KeyScale scale{columns.data(), rows.data()};
    fillKeyScale(f, c.viewWidth, c.viewHeight, scale);
    const int before = keyComposeForm(2);
    std::vector<KeySpans> spans(static_cast<std::size_t>(before) + 1);
    for (unsigned long long copy = 1; copy <= 4; ++copy) {
      const bool noise = copy == 3;
      // A figure on the key, its edges and its rim (near the key, in or out of range)
      // at new places in every copy; or, once, the key in every other pixel at random.
      for (int y = 0; y < c.viewHeight; ++y) {
        const int from = static_cast<int>(next() % (c.viewWidth + 1)), to = from + static_cast<int>(next() % 40);
        for (int x = 0; x < c.viewWidth; ++x) {
          DWORD p = x >= from && x < to ? 0x3050A0 : x == to ? 0xDF20DF : x == to + 1 ? 0xDE00FF : key;
          if (noise) p = next() % 2 ? key : next();
          under[static_cast<std::size_t>(y) * c.viewWidth + x] = p | (next() << 24);
        }
      }
      for (int composition = 0; composition < 3; ++composition) {
        for (BYTE& b : frame) b = static_cast<BYTE>(next());
        composeKeyedByPixel(f, scale, under.data(), plain.data(), c.viewWidth, c.viewHeight, key);
        for (int form = 0; form <= before; ++form) {
          SCOPED_TRACE(testing::Message() << "copy " << copy << ", composition " << composition << ", form " << form);
          keyComposeForm(form);
          std::fill(picture.begin(), picture.end(), 5);
          composeKeyedOnCopy(f, scale, under.data(), copy, spans[form], picture.data(), c.viewWidth, c.viewHeight, key);
          ASSERT_EQ(picture, plain);
          if (composition == 2) EXPECT_EQ(spans[form].state, noise ? KeySpans::tooMany : KeySpans::made);
        }
      }
    }
    keyComposeForm(before);
  }
}

TEST_F(SoftKeyTest, PathFollowsTheVersionAndTheMixerClass) {
  struct Case {
    const char* system;
    bool classic;
  } cases[] = {
      {"{}", true},                                                         // Windows 7, as every other test runs
      {R"({"windows_version": "6.0.6002"})", true},                         // Vista
      {R"({"windows_version": "6.2.9200"})", false},                        // 8, or 8.1 and later without a manifest
      {R"({"windows_version": "10.0.22631"})", false},                      // 11
      {R"({"missing_classes": ["CLSID_OverlayMixer"]})", false},            // a 64-bit process on 7
      {R"({"windows_version": "5.1.2600", "missing_classes": []})", true},  // XP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    ASSERT_EQ(start(scenario(c.system)), 1);
    const auto names = graphFilterNames();
    EXPECT_EQ(has(names, "Overlay Mixer"), c.classic);
    EXPECT_EQ(captureGraph.overlayMixer != nullptr, c.classic);
    EXPECT_EQ(captureGraph.videoWindow != nullptr, c.classic);
    EXPECT_EQ(softKey.active, c.classic ? 0 : 1);
    EXPECT_TRUE(has(names, "Sample Grabber") && has(names, "Null Renderer") && has(names, "DV Video Decoder"));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    TearDown();
    SetUp();
  }
}

TEST_F(SoftKeyTest, PopupIsClickThroughTopmostAndGoesBackAfterTeardown) {
  ASSERT_EQ(start(scenario(modern)), 1);
  const LONG ex = GetWindowLongA(appState.videoOwner, GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE),
            WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(appState.videoOwner));
  DWORD affinity = 0;
  ASSERT_TRUE(GetWindowDisplayAffinity(appState.videoOwner, &affinity));
  EXPECT_EQ(affinity, static_cast<DWORD>(WDA_EXCLUDEFROMCAPTURE));
  EXPECT_EQ(softKey.source, sourceScreen);

  teardownGraph();
  EXPECT_FALSE(IsWindowVisible(appState.videoOwner));
  EXPECT_EQ(GetWindowLongA(appState.videoOwner, GWL_EXSTYLE), 0);
  ASSERT_TRUE(GetWindowDisplayAffinity(appState.videoOwner, &affinity));
  EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
}

// What the user sees over the document window after one composition: the camera
// picture exactly where the key was (antialiased rim pixels near the key included),
// Poser's figure everywhere else; and nothing changed outside the window.
TEST_F(SoftKeyTest, ScreenShowsTheCameraWhereTheKeyWasAndTheFigureElsewhere) {
  ASSERT_EQ(start(scenario(modern)), 1);
  compose();
  ASSERT_EQ(softKey.compositions, 1u);
  const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
  int cameraPixels = 0, figurePixels = 0, rimPixels = 0;
  for (int y = 0; y < quorvel::machine::screenHeight; ++y)
    for (int x = 0; x < quorvel::machine::screenWidth; ++x) {
      const std::uint32_t before = at(underBefore, x, y);
      const bool inside = x >= docLeft && x < docLeft + docWidth && y >= docTop && y < docTop + docHeight;
      if (inside && nearKey(before)) {
        ASSERT_EQ(at(seen, x, y), cameraAt(x - docLeft, y - docTop)) << x << "," << y;
        ++cameraPixels;
        rimPixels += before != key;
      } else {
        ASSERT_EQ(at(seen, x, y), before) << x << "," << y;
        figurePixels += inside;
      }
    }
  EXPECT_GT(rimPixels, 0) << "the figure's antialiased edge should reach into the tolerance";
  EXPECT_GT(figurePixels, 60 * 140);
  EXPECT_GT(cameraPixels, docWidth * docHeight / 2);
  EXPECT_EQ(at(seen, docLeft + 160, docTop + 60), skin);  // the head's middle
  EXPECT_EQ(at(seen, docLeft + 160, docTop + 200), coat);
  EXPECT_NE(at(seen, docLeft + 5, docTop + 5), key);
}

// [DISPLAY] video=tracked: the picture is of the frame the tick tracked, and stays so
// while the camera delivers newer ones, until the tick hands over the next.
TEST_F(SoftKeyTest, TrackedVideoShowsTheTickFrameNotTheCamerasLatest) {
  appState.settings.videoTracked = 1;
  ASSERT_EQ(start(scenario(modern)), 1);
  LONG size = 0;
  for (int i = 0; i < 500 && !queryFrameBytes(&size); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(size, 160 * 120 * 3);
  composeSoftKey();
  EXPECT_EQ(softKey.compositions, 0u) << "nothing to show before the first tracked frame";

  std::vector<BYTE> tracked(static_cast<std::size_t>(size)), latest(tracked.size());
  // A newer camera frame than the tracked one: the camera's noise differs in each.
  auto waitForNewerFrame = [&](const std::vector<BYTE>& than) {
    for (int i = 0; i < 500; ++i) {
      ASSERT_TRUE(copyCurrentFrame(latest.data(), size));
      if (latest != than) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the camera delivered no newer frame";
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(copyCurrentFrame(tracked.data(), size));  // the tick's copy
    showTrackedFrame(tracked.data(), size);
    waitForNewerFrame(tracked);
    composeSoftKey();  // the timer, while the camera has moved on
    EXPECT_EQ(softKey.compositions, static_cast<unsigned>(round + 1));
    const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
    int compared = 0;
    for (int y = 0; y < docHeight; y += 7)
      for (int x = 0; x < docWidth; x += 7) {
        if (!nearKey(at(underBefore, docLeft + x, docTop + y))) continue;
        ASSERT_EQ(at(seen, docLeft + x, docTop + y), cameraAt(x, y, tracked.data())) << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, 500);
    EXPECT_NE(cameraAt(5, 5, latest.data()), cameraAt(5, 5, tracked.data())) << "the newer frame would look the same";
  }
}

// Without the setting the tick's frame is not the picture's: the camera's latest is.
TEST_F(SoftKeyTest, LatestVideoIgnoresTheTickFrame) {
  ASSERT_EQ(start(scenario(modern)), 1);
  compose();
  ASSERT_EQ(softKey.compositions, 1u);
  std::vector<BYTE> stale(static_cast<std::size_t>(softKey.frameBytes), 0x11);
  showTrackedFrame(stale.data(), softKey.frameBytes);
  EXPECT_EQ(softKey.compositions, 1u);
  EXPECT_NE(cameraAt(5, 5), 0x111111u);
}

// Fit View after Poser moved: the popup and its picture follow, the key mask is read
// at the new place, and the tracking's frame size is untouched.
TEST_F(SoftKeyTest, FitViewMovesThePictureWithTheDocumentWindow) {
  ASSERT_EQ(start(scenario(modern)), 1);
  compose();
  HWND frame = FindWindowExA(nullptr, nullptr, "wxWindowClassNR", nullptr);
  ASSERT_TRUE(quorvel::ui::moveForeignWindow(frame, RECT{200, 50, 1000, 650}));
  ASSERT_TRUE(SetWindowPos(appState.videoOwner, nullptr, docLeft + 200, docTop + 50, docWidth, docHeight,
                           SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_EQ(repositionVideo(appState.videoOwner, 0, 0, docWidth, docHeight), 1);
  compose();
  const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
  EXPECT_EQ(at(seen, docLeft + 200 + 160, docTop + 50 + 60), skin);
  EXPECT_EQ(at(seen, docLeft + 200 + 5, docTop + 50 + 5), cameraAt(5, 5));
  EXPECT_EQ(appState.frameWidth, 160);
}

TEST_F(SoftKeyTest, SourceIsTheScreenOnlyWhereCapturesLeaveThePopupOut) {
  struct Case {
    const char* system;
    SoftKeySource source;
  } cases[] = {
      {R"({"windows_version": "10.0.19041"})", sourceScreen},
      // Before 2004 the same affinity blacks the popup out of captures, hiding the key.
      {R"({"windows_version": "10.0.18363"})", sourceDocumentDc},
      {R"({"windows_version": "6.3.9600"})", sourceDocumentDc},
      // Refused, as Wine refuses it.
      {R"({"windows_version": "10.0.19045", "display_affinity": false})", sourceDocumentDc},
      // And no copy from Poser's window either, as on Wine: the screen, popup and all.
      {R"({"windows_version": "10.0.19045", "display_affinity": false, "window_dc": "fails"})", sourceScreenWithPopup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    ASSERT_EQ(start(scenario(c.system)), 1);
    EXPECT_EQ(softKey.source, c.source);
    // A source known from the start to show the popup is read once, before the popup
    // shows anything, and the video is there from the first composition on.
    for (int i = 0; i < 4; ++i) {
      compose();
      const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
      ASSERT_EQ(at(seen, docLeft + 5, docTop + 5), cameraAt(5, 5)) << "composition " << i;
      ASSERT_EQ(at(seen, docLeft + 160, docTop + 60), skin);
    }
    EXPECT_EQ(softKey.seesPopup, c.source == sourceScreenWithPopup ? 1 : 0);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    TearDown();
    SetUp();
  }
}

// A source that reads the popup back: without the rule, every second composition
// would see the camera where the key was and show nothing there. With it the video
// goes away once, for the one composition in which the popup is emptied to read the
// mask again, and never after; the same happens at Fit View.
TEST_F(SoftKeyTest, SourceThatSeesThePopupNeverFeedsOnIt) {
  ASSERT_EQ(start(scenario(R"({"windows_version": "10.0.19045", "display_affinity": false, "window_dc": "screen"})")),
            1);
  EXPECT_EQ(softKey.source, sourceDocumentDc);
  std::string shown;  // v: the camera where the key is, -: nothing there
  for (int i = 0; i < 8; ++i) {
    compose();
    const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
    const std::uint32_t p = at(seen, docLeft + 5, docTop + 5);
    ASSERT_TRUE(p == cameraAt(5, 5) || p == key) << "composition " << i;
    shown += p == key ? '-' : 'v';
    ASSERT_EQ(at(seen, docLeft + 160, docTop + 60), skin);
  }
  EXPECT_EQ(shown, "vv-vvvvv");
  EXPECT_EQ(softKey.seesPopup, 1);

  // Poser now draws the figure somewhere else; the mask follows at Fit View.
  quorvel::machine::WindowPaint moved;
  moved.hasFill = true;
  moved.fill = key;
  moved.shapes.push_back({quorvel::machine::Shape::rect, RECT{0, 0, 40, 40}, coat});
  quorvel::machine::setWindowPaint(appState.documentWindow, moved);
  compose();
  // The held mask leaves Poser's own pixels where the figure was: the key, until Fit View.
  EXPECT_EQ(at(quorvel::machine::composeScreen(false), docLeft + 160, docTop + 60), key);
  ASSERT_EQ(repositionVideo(appState.videoOwner, 0, 0, docWidth, docHeight), 1);
  compose(2);
  const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
  EXPECT_EQ(at(seen, docLeft + 10, docTop + 10), coat);
  EXPECT_EQ(at(seen, docLeft + 160, docTop + 60), cameraAt(160, 60));
}

// Poser's view changes again and again while the camera runs: on every source the
// picture follows each new screen copy at once, never a key region of an older copy,
// however many compositions are made from one copy and whichever buffer it lands in.
TEST_F(SoftKeyTest, KeyRegionFollowsEveryNewScreenCopy) {
  const char* const systems[] = {
      modern,
      R"({"windows_version": "10.0.19045", "display_affinity": false, "window_dc": "own"})",
      R"({"windows_version": "10.0.19045", "display_affinity": false, "window_dc": "fails"})",
  };
  const RECT figures[] = {
      {0, 0, 40, 40}, {200, 100, 260, 200}, {100, 50, 180, 120}, {0, 0, 40, 40}, {10, 200, 300, 230}};
  for (const char* system : systems) {
    SCOPED_TRACE(system);
    ASSERT_EQ(start(scenario(system)), 1);
    compose(4);
    for (const RECT& figure : figures) {
      SCOPED_TRACE(testing::Message() << "figure at " << figure.left << "," << figure.top);
      quorvel::machine::WindowPaint paint;
      paint.hasFill = true;
      paint.fill = key;
      paint.shapes.push_back({quorvel::machine::Shape::rect, figure, coat});
      quorvel::machine::setWindowPaint(appState.documentWindow, paint);
      // Fit View, where a source that sees the popup takes its copy; the first
      // composition may empty the popup, the next copy and compose, the rest reuse.
      ASSERT_EQ(repositionVideo(appState.videoOwner, 0, 0, docWidth, docHeight), 1);
      compose(4);
      const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
      int wrong = 0;
      for (int y = 0; y < docHeight; ++y)
        for (int x = 0; x < docWidth; ++x) {
          const bool inFigure = x >= figure.left && x < figure.right && y >= figure.top && y < figure.bottom;
          wrong += at(seen, docLeft + x, docTop + y) != (inFigure ? coat : cameraAt(x, y));
        }
      EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    TearDown();
    SetUp();
  }
}

// A graph built while Poser's view has no area has no surface to try the document
// window's DC with; the first surfaces, at Fit View, try it, and where Poser's window
// cannot be copied the screen is the source from then on.
TEST_F(SoftKeyTest, ViewWithoutAreaAtTheBuildTriesTheSourceAtFitView) {
  struct Case {
    const char* windowDc;
    SoftKeySource source;
  } cases[] = {{"own", sourceDocumentDc}, {"fails", sourceScreenWithPopup}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowDc);
    ASSERT_EQ(start(scenario(std::string(R"({"windows_version": "10.0.19045", "display_affinity": false,)") +
                             R"( "missing_classes": ["CLSID_OverlayMixer"], "window_dc": ")" + c.windowDc + "\"}")),
              1);
    teardownGraph();
    ASSERT_EQ(buildGraph(appState.videoOwner, 0, key, 0, 0, 0, 0, &appState.frameWidth, &appState.frameHeight), 1);
    EXPECT_EQ(softKey.source, sourceDocumentDc) << "not tried yet";
    ASSERT_EQ(repositionVideo(appState.videoOwner, 0, 0, docWidth, docHeight), 1);
    EXPECT_EQ(softKey.source, c.source);
    compose(2);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(softKey.active, 1);
    const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
    EXPECT_EQ(at(seen, docLeft + 5, docTop + 5), cameraAt(5, 5));
    EXPECT_EQ(at(seen, docLeft + 160, docTop + 60), skin);
    TearDown();
    SetUp();
  }
}

// At a new size the popup still holds the old picture: a source that sees the popup
// must not take the mask from it.
TEST_F(SoftKeyTest, NewSizeOnASourceThatSeesThePopupTakesTheMaskFromAnEmptyPopup) {
  ASSERT_EQ(start(scenario(R"({"windows_version": "10.0.19045", "display_affinity": false, "window_dc": "fails"})")),
            1);
  ASSERT_EQ(softKey.source, sourceScreenWithPopup);
  compose(3);
  const int width = docWidth - 40, height = docHeight - 40;
  ASSERT_TRUE(
      SetWindowPos(appState.videoOwner, nullptr, docLeft, docTop, width, height, SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_EQ(repositionVideo(appState.videoOwner, 0, 0, width, height), 1);
  compose(2);
  const std::vector<std::uint32_t> seen = quorvel::machine::composeScreen(false);
  int keyShown = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      keyShown += nearKey(at(underBefore, docLeft + x, docTop + y)) && at(seen, docLeft + x, docTop + y) == key;
  EXPECT_EQ(keyShown, 0) << "the mask came from the old picture";
  EXPECT_EQ(at(seen, docLeft, docTop), cameraAt(0, 0));  // the frame's corner at any size
  EXPECT_EQ(at(seen, docLeft + 160, docTop + 60), skin);
  EXPECT_TRUE(boxes().empty()) << boxes().front();
}

// The software path's own failures: each shows its site, as the COM calls do; set-up
// failures end the build, a failure while composing stops the compositions alone.
TEST_F(SoftKeyTest, FailuresShowTheirOwnSites) {
  struct Case {
    const char* fault;
    const char* box;
    int built;
  } cases[] = {
      {R"({"call": "SetWindowLongPtrA"})", "[NG] 80070005 @ 801", 0},
      {R"({"call": "GetDC"})", "[NG] 80070008 @ 803", 0},
      {R"({"call": "GetDC", "nth": 2, "error": 1400})", "[NG] 80070578 @ 813", 0},
      {R"({"call": "CreateCompatibleDC"})", "[NG] 80070008 @ 805", 0},
      {R"({"call": "CreateDIBSection"})", "[NG] 80070008 @ 807", 0},
      {R"({"call": "CreateCompatibleDC", "nth": 2})", "[NG] 80070008 @ 809", 0},
      {R"({"call": "CreateDIBSection", "nth": 2})", "[NG] 80070008 @ 811", 0},
      {R"({"call": "ISampleGrabber::GetConnectedMediaType", "hr": "0x80040209"})", "[NG] 80040209 @ 817", 0},
      {R"({"call": "SetTimer"})", "[NG] 80070008 @ 815", 0},  // no dialog here: the first timer is ours
      // The first copy is the set-up's test of the document window's DC.
      {R"({"call": "BitBlt", "nth": 2})", "[NG] 80070008 @ 821", 1},
      {R"({"call": "UpdateLayeredWindow"})", "[NG] 80070057 @ 823", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The document DC is asked for only where affinity is refused.
    ASSERT_EQ(start(scenario(R"({"windows_version": "10.0.19045", "display_affinity": false})",
                             std::string("[") + c.fault + "]")),
              c.built);
    if (c.built) {
      compose(3);
      EXPECT_EQ(softKey.active, 0);
      EXPECT_EQ(softKey.compositions, 0u);
    }
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], c.box);
    TearDown();
    SetUp();
  }
}

}  // namespace
