// The colour key on the Overlay Mixer's input pin, and the colour converter's pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "dshow/pixels.h"
#include "dshow_fixture.h"

namespace {

class Overlay : public DshowTest {
 protected:
  void SetUp() override {
    DshowTest::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_OverlayMixer, nullptr, ToolGraph::context, IID_IBaseFilter,
                               reinterpret_cast<void**>(&mixer)),
              S_OK);
    IPin* input = ToolGraph::findPin(mixer, PINDIR_INPUT);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->QueryInterface(IID_IOverlay, reinterpret_cast<void**>(&overlay)), S_OK);
    input->Release();
  }
  void TearDown() override {
    if (overlay) overlay->Release();
    if (mixer) mixer->Release();
    DshowTest::TearDown();
  }
  IBaseFilter* mixer = nullptr;
  IOverlay* overlay = nullptr;
};

TEST_F(Overlay, SetColorKeyKeepsAValidKeyAndRefusesTheRest) {
  traceHere();
  struct Case {
    COLORKEY key;
    HRESULT result;
  } cases[] = {
      {{CK_INDEX | CK_RGB, 0, 0x563412, 0x563412}, S_OK},
      {{CK_INDEX | CK_RGB, 0, 0, 0}, S_OK},  // black is a key like any other
      {{CK_RGB, 0, 0x0000FF, 0x0000FF}, S_OK},
      {{0x4, 0, 0, 0}, E_INVALIDARG},                       // no such key type
      {{CK_RGB, 0, 0x01000000, 0x01000000}, E_INVALIDARG},  // not a COLORREF
      {{CK_INDEX, 256, 0, 0}, E_INVALIDARG},                // past a palette's end
  };
  COLORKEY kept{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.KeyType);
    COLORKEY key = c.key;
    EXPECT_EQ(overlay->SetColorKey(&key), c.result);
    if (c.result == S_OK) kept = c.key;
    COLORKEY now{};
    ASSERT_EQ(overlay->GetColorKey(&now), S_OK);
    EXPECT_EQ(std::memcmp(&now, &kept, sizeof now), 0) << "a refused key leaves the last one in place";
  }
  EXPECT_EQ(overlay->SetColorKey(nullptr), E_POINTER);
  COLORKEY none{CK_NOCOLORKEY, 0, 0, 0};
  EXPECT_EQ(overlay->SetColorKey(&none), S_OK);
  COLORKEY now{};
  EXPECT_EQ(overlay->GetColorKey(&now), VFW_E_NO_COLOR_KEY_SET);

  std::vector<std::string> keys;
  for (const std::string& line : traceLines())
    if (line.rfind("overlay colorkey ", 0) == 0) keys.push_back(line);
  EXPECT_EQ(keys, (std::vector<std::string>{"overlay colorkey type=3 index=0 low=563412 high=563412",
                                            "overlay colorkey type=3 index=0 low=000000 high=000000",
                                            "overlay colorkey type=2 index=0 low=0000ff high=0000ff",
                                            "overlay colorkey type=0 index=0 low=000000 high=000000"}));
}

// BT.601 studio range worked out in floating point, apart from the converter's code.
std::array<double, 3> expectedBgr(int y, int u, int v) {
  const double c = 1.164 * (y - 16);
  return {c + 2.018 * (u - 128), c - 0.391 * (u - 128) - 0.813 * (v - 128), c + 1.596 * (v - 128)};
}

TEST(ColourConversion, Yuy2PixelsBecomeBgrInRowsFromTheBottom) {
  // Two rows of two pixel pairs: each pair shares its U and V.
  const unsigned char yuy2[2][8] = {
      {16, 128, 235, 128, /**/ 81, 90, 145, 240},    // black, white; then a red-ish pair
      {41, 240, 112, 110, /**/ 126, 128, 126, 128},  // blue-ish pair; a mid grey pair
  };
  const int width = 4, height = 2;
  const std::size_t stride = quorvel::dshow::rgb24Stride(width);
  ASSERT_EQ(stride, 12u);
  std::vector<unsigned char> rgb(stride * height, 0xEE);
  quorvel::dshow::yuy2ToBottomUpRgb24(&yuy2[0][0], width, height, rgb.data());
  for (int row = 0; row < height; ++row) {
    const unsigned char* in = yuy2[row];
    const unsigned char* out = rgb.data() + (height - 1 - row) * stride;  // the top row comes last
    for (int x = 0; x < width; ++x) {
      const unsigned char* pair = in + 4 * (x / 2);
      const auto bgr = expectedBgr(pair[x % 2 == 0 ? 0 : 2], pair[1], pair[3]);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[3 * x + c], std::clamp(bgr[c], 0.0, 255.0), 1.0) << "row " << row << " x " << x << " c " << c;
    }
  }
}

}  // namespace
