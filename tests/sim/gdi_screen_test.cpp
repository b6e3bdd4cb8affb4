// The layer's screen, device contexts, layered windows, display affinity and version
// query, against what Windows documents, on machines the scenario describes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "quorvel/dshow.h"
#include "quorvel/gl.h"
#include "quorvel/machine/screen.h"
#include "user_fixture.h"

namespace {

// Drives the simulated screen through the ordinary Windows calls and compares pixels with what the
// scenario and the calls should give. A test loads a scenario, makes a small memory section and a
// popup, hands the section to the popup as its picture or copies screen pixels into it, and then
// reads either the section or the composed screen. The fixture holds one section and one popup at
// a time, and its teardown frees them. Tests that loop over several machines therefore tear down
// and set up by hand between cases.
class GdiScreen : public UserTest {
 protected:
  // The DC goes before the bitmap, because a bitmap still selected into a DC cannot be deleted.
  // The handles are not cleared here, so whoever calls this in the middle of a test must null them
  // before the framework calls it again.
  void TearDown() override {
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    if (popup) DestroyWindow(popup);
    UserTest::TearDown();
  }

  // A top-down 32-bit section of w × h selected into a memory DC; its pixels in `bits`.
  void makeSection(int w, int h) {
    memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height puts the top row first, so pixel (x, y) is bits[y * w + x]. In a 4-wide
    // section bits[5] is (1, 1).
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    bits = static_cast<std::uint32_t*>(p);
    // The DC's original bitmap is kept so that a test can select it back and release the section
    // from the DC.
    previous = SelectObject(memory, bitmap);
    ASSERT_NE(previous, nullptr);
  }

  // The handle is stored for teardown as well as returned, so a second call in one test would lose
  // the first window.
  HWND makePopup(DWORD exStyle, int x, int y, int w, int h) {
    popup = CreateWindowExA(exStyle, "STATIC", nullptr, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                            nullptr);
    return popup;
  }

  // The null destination leaves the popup where it is, and the source starts at the section's
  // corner. With constantAlpha at 255 only the alpha of each pixel counts, and its colours must
  // already be multiplied by that alpha.
  BOOL update(int w, int h, BYTE constantAlpha = 255) {
    SIZE size{w, h};
    POINT from{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
    return UpdateLayeredWindow(popup, nullptr, nullptr, &size, memory, &from, 0, &blend, ULW_ALPHA);
  }

  // The screen is one row-major array, screenWidth pixels to a row. The top byte is masked off so
  // that only the colour is compared.
  static std::uint32_t at(const std::vector<std::uint32_t>& s, int x, int y) {
    return s[static_cast<std::size_t>(y) * quorvel::machine::screenWidth + x] & 0xFFFFFF;
  }

  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  // Points into the bitmap's own memory, so it is valid only while the bitmap exists.
  std::uint32_t* bits = nullptr;
  HWND popup = nullptr;
};

// The text must end with its closing brace: the looping tests insert a "system" key just before
// that last character.
const char* const painted = R"({"desktop": [{"class": "Doc", "rect": [0, 0, 100, 100],
    "paint": {"fill": "102030", "shapes": [{"rect": [10, 10, 20, 20], "colour": "405060"}]}}]})";

TEST_F(GdiScreen, LayeredWindowShowsNothingUntilItsPictureThenBlendsIt) {
  loadScenario(painted);
  makeSection(4, 4);
  ASSERT_NE(makePopup(WS_EX_LAYERED, 8, 8, 4, 4), nullptr);
  // The popup is visible and covers (9, 9), yet the fill of the window below shows, since no
  // picture has been given.
  EXPECT_EQ(at(quorvel::machine::composeScreen(false), 9, 9), 0x102030u);
  // Premultiplied: half-covering white adds 0x80 to half of what is under it.
  for (int i = 0; i < 16; ++i) bits[i] = i == 5 ? 0x80808080u : 0xFF0000FFu;
  ASSERT_TRUE(update(4, 4));
  const auto seen = quorvel::machine::composeScreen(false);
  // Screen (8, 8) is the popup's pixel (0, 0), opaque blue. Screen (9, 9) is its pixel (1, 1), so
  // index 5, the half-covering white one.
  EXPECT_EQ(at(seen, 8, 8), 0x0000FFu);
  EXPECT_EQ(at(seen, 9, 9), 0x889098u);    // 0x80 + 0x10 * 127 / 255, ... rounded
  EXPECT_EQ(at(seen, 12, 12), 0x405060u);  // beside the popup: the window's own shape
  EXPECT_EQ(at(seen, 5, 5), 0x102030u);
}

TEST_F(GdiScreen, UpdateLayeredWindowRefusesWhatWindowsRefuses) {
  loadScenario(painted);
  makeSection(4, 4);
  ASSERT_NE(makePopup(0, 8, 8, 4, 4), nullptr);
  SetLastError(0);
  EXPECT_FALSE(update(4, 4)) << "not layered";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Only the style changes between the refusal above and the success below, so the style alone
  // accounts for it.
  SetWindowLongPtrA(popup, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_FALSE(update(5, 4)) << "a picture larger than its section";
  EXPECT_TRUE(update(4, 4));
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
  // Selecting the old bitmap back returns the section's bitmap, which shows that the refused
  // delete left it alive and selected.
  EXPECT_EQ(SelectObject(memory, previous), bitmap);
}

// From build 19041 an excluded window is left out of the copy and the fill below shows; on 18363
// it comes out black, as with WDA_MONITOR. Where the machine has no display affinity the call
// fails and the popup is captured as usual.
TEST_F(GdiScreen, CapturesFollowTheAffinityAndTheVersion) {
  struct Case {
    const char* system;
    DWORD affinity;
    BOOL accepted;
    std::uint32_t captured;  // what a screen copy reads where the popup is
  } cases[] = {
      {R"({"windows_version": "10.0.19041"})", WDA_EXCLUDEFROMCAPTURE, TRUE, 0x102030},
      {R"({"windows_version": "10.0.18363"})", WDA_EXCLUDEFROMCAPTURE, TRUE, 0x000000},
      {R"({"windows_version": "10.0.19045"})", WDA_MONITOR, TRUE, 0x000000},
      {R"({"windows_version": "10.0.19045"})", WDA_NONE, TRUE, 0x0000FF},
      {R"({"windows_version": "10.0.19045", "display_affinity": false})", WDA_EXCLUDEFROMCAPTURE, FALSE, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    std::string json = painted;
    json.insert(json.size() - 1, std::string(", \"system\": ") + c.system);
    loadScenario(json);
    makeSection(4, 4);
    ASSERT_NE(makePopup(WS_EX_LAYERED, 8, 8, 4, 4), nullptr);
    for (int i = 0; i < 16; ++i) bits[i] = 0xFF0000FFu;
    ASSERT_TRUE(update(4, 4));
    // Cleared so that the error read after a refusal must come from the affinity call.
    SetLastError(0);
    EXPECT_EQ(SetWindowDisplayAffinity(popup, c.affinity), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(GetLastError(), 8u);
    }

    HDC screen = GetDC(nullptr);
    // The copy overwrites the section that supplied the popup's picture. The popup still shows
    // blue afterwards, so its picture does not depend on the section once it has been updated.
    ASSERT_TRUE(BitBlt(memory, 0, 0, 4, 4, screen, 8, 8, SRCCOPY | CAPTUREBLT));
    // The whole value is compared, top byte included. The section held 0xFF0000FF before, so even
    // the blue cases prove that the copy wrote here.
    EXPECT_EQ(bits[5], c.captured);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // The user sees the popup whatever the affinity.
    EXPECT_EQ(at(quorvel::machine::composeScreen(false), 9, 9), 0x0000FFu);
    TearDown();
    // Without this, a case that stopped before making new objects would leave teardown freeing the
    // old ones twice.
    memory = nullptr, bitmap = nullptr, popup = nullptr;
    SetUp();
  }
}

// The document window sits at (0, 0), so its coordinates equal the screen's, and the popup lies
// over its shape at (10, 10). Mode "own" reads the shape beneath the popup, "screen" reads the
// popup itself, and "fails" still hands out a DC but refuses the copy.
TEST_F(GdiScreen, WindowDcReadsWhatTheMachineSays) {
  struct Case {
    const char* mode;
    bool copied;
    std::uint32_t under;  // where the popup lies over the window
  } cases[] = {{"own", true, 0x405060}, {"screen", true, 0x0000FF}, {"fails", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string json = painted;
    json.insert(json.size() - 1, std::string(", \"system\": {\"window_dc\": \"") + c.mode + "\"}");
    loadScenario(json);
    makeSection(4, 4);
    ASSERT_NE(makePopup(WS_EX_LAYERED, 10, 10, 4, 4), nullptr);
    for (int i = 0; i < 16; ++i) bits[i] = 0xFF0000FFu;
    ASSERT_TRUE(update(4, 4));
    HWND doc = FindWindowExA(nullptr, nullptr, "Doc", nullptr);
    HDC dc = GetDC(doc);
    ASSERT_NE(dc, nullptr);
    // Fills the section with a value that matches no expected colour, so leftover blue from the
    // popup's picture cannot pass for a successful copy.
    std::memset(bits, 0xEE, 16 * sizeof *bits);
    EXPECT_EQ(BitBlt(memory, 0, 0, 4, 4, dc, 10, 10, SRCCOPY) != 0, c.copied);
    if (c.copied) {
      EXPECT_EQ(bits[0], c.under);
    }
    ReleaseDC(doc, dc);
    TearDown();
    memory = nullptr, bitmap = nullptr, popup = nullptr;
    SetUp();
  }
}

TEST_F(GdiScreen, VersionAndClassesAreTheMachines) {
  loadScenario(R"({"system": {"windows_version": "10.0.22631", "missing_classes": ["CLSID_OverlayMixer"]}})");
  OSVERSIONINFOA info{};
  // One byte short of the structure, to provoke the size error before the real query.
  info.dwOSVersionInfoSize = sizeof info - 1;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 22631u);

  // Any non-negative result will do, since COM reports success with S_FALSE when the thread is
  // already initialised.
  ASSERT_GE(CoInitialize(nullptr), 0);
  IClassFactory* factory = nullptr;
  // A missing class has to be refused on both routes, through its class object and through direct
  // creation.
  EXPECT_EQ(CoGetClassObject(CLSID_OverlayMixer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            REGDB_E_CLASSNOTREG);
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            REGDB_E_CLASSNOTREG);
  // A class the machine has hands out instances through its class object.
  ASSERT_EQ(CoGetClassObject(CLSID_NullRenderer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  filter->Release();
  factory->Release();
  CoUninitialize();
}

// A window painted with OpenGL: what SwapBuffers shows is the last glClear of a current
// context of that window; before it, the window is our own plain window.
TEST_F(GdiScreen, OpenGlWindowShowsItsClearColourOnceSwapped) {
  loadScenario(R"({"desktop": []})");
  ASSERT_NE(makePopup(0, 10, 10, 40, 30), nullptr);
  // This window spans x from 60 to 79, clear of the popup's 10 to 49, so painting one cannot cover
  // the other.
  HWND other =
      CreateWindowExA(0, "STATIC", nullptr, WS_POPUP | WS_VISIBLE, 60, 10, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  HDC dc = GetDC(popup), otherDc = GetDC(other);
  makeSection(1, 1);
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  // The look before any OpenGL, used as the baseline for both windows below.
  const std::uint32_t plain = at(quorvel::machine::composeScreen(false), 20, 20);

  // What is refused, and with which error.
  PIXELFORMATDESCRIPTOR noGl = want;
  noGl.dwFlags = PFD_DRAW_TO_WINDOW;
  EXPECT_EQ(ChoosePixelFormat(dc, &noGl), 0);
  EXPECT_EQ(ChoosePixelFormat(memory, &want), 0);  // a memory DC: no window formats
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // before the window has its format
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  // The only format ChoosePixelFormat yields here is 1, so 2 is refused, and with no format set
  // the swap fails as well.
  EXPECT_FALSE(SetPixelFormat(dc, 2, &want));
  EXPECT_FALSE(SwapBuffers(dc));

  const int format = ChoosePixelFormat(dc, &want);
  ASSERT_EQ(format, 1);
  ASSERT_TRUE(SetPixelFormat(dc, format, &want));
  ASSERT_TRUE(SetPixelFormat(dc, format, &want));  // the same again is no change
  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  // The swap below succeeds but the window keeps its plain look, because a clear without a current
  // context reaches no window.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);  // no context current: nothing
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(SwapBuffers(dc));
  EXPECT_EQ(at(quorvel::machine::composeScreen(false), 20, 20), plain);
  EXPECT_FALSE(wglMakeCurrent(otherDc, context));  // another window's DC
  ASSERT_TRUE(wglMakeCurrent(dc, context));

  // Each channel is scaled to 255: 0.2 gives 51 or 0x33, 0.5 gives 127.5 and rounds to 0x80, and
  // 2.0 is clamped to 1 and gives 0xFF.
  glClearColor(0.2f, 0.5f, 2.0f, 1.0f);  // out of range clamps
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(at(quorvel::machine::composeScreen(false), 20, 20), plain) << "shown before SwapBuffers";
  ASSERT_TRUE(SwapBuffers(dc));
  auto seen = quorvel::machine::composeScreen(false);
  EXPECT_EQ(at(seen, 20, 20), 0x3380FFu);
  // The last pixel of the 40 by 30 window placed at (10, 10), so the clear fills it right to its
  // far corner.
  EXPECT_EQ(at(seen, 49, 39), 0x3380FFu);
  EXPECT_EQ(at(seen, 70, 20), plain);  // the other window keeps its own look
  // A copy of the window's own DC reads it too, as the check does.
  ASSERT_TRUE(BitBlt(memory, 0, 0, 1, 1, dc, 5, 5, SRCCOPY));
  EXPECT_EQ(bits[0] & 0xFFFFFF, 0x3380FFu);

  // The context is released from the thread before it is deleted; the second delete then fails
  // because the handle is gone.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_FALSE(wglDeleteContext(context));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ReleaseDC(popup, dc);
  ReleaseDC(other, otherDc);
  // The fixture tracks only the popup, so this window has to be destroyed here.
  DestroyWindow(other);
}

}  // namespace
