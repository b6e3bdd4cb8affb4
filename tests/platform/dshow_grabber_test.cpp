// The Sample Grabber as the frame tick meets it: GetCurrentBuffer's answer in every
// state, and the bytes of the latest frame, bottom row first with rows padded to four
// bytes, whatever the camera's own format and width.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dshow/filter_graph.h"
#include "dshow/sample_grabber.h"
#include "dshow/video_renderer.h"
#include "dshow_fixture.h"

namespace {

namespace fs = std::filesystem;

class Grabber : public DshowTest {
 protected:
  void SetUp() override {
    DshowTest::SetUp();
    folder = fs::temp_directory_path() / ("quorvel_dshow_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    tool.close();
    fs::remove_all(folder);
    DshowTest::TearDown();
  }

  // One image in the folder whose row r is the grey level rowLevel(r) all across: the
  // top of the picture is told apart from its bottom.
  static int rowLevel(int row) { return 20 + 40 * row; }
  void writeRowImage(int width, int height) {
    std::ofstream out(folder / "frame.ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) out.put(static_cast<char>(rowLevel(r)));
  }
  std::string imageCamera(int width, int height, const std::string& extra = "") {
    writeRowImage(width, height);
    return "{\"name\": \"Rows\", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"images\": \"" + folder.string() + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
  }

  fs::path folder;
  ToolGraph tool;
};

TEST_F(Grabber, GetCurrentBufferAnswersEveryState) {
  // The camera's first frame is a minute away: the graph runs with no sample yet.
  useCameras("[" + camera(64, 48, R"("first_frame_ms": 60000)") + "]");
  ISampleGrabber* lone = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, ToolGraph::context, IID_ISampleGrabber,
                             reinterpret_cast<void**>(&lone)),
            S_OK);
  LONG size = 123;
  EXPECT_EQ(lone->GetCurrentBuffer(&size, nullptr), E_INVALIDARG) << "buffering is off until asked for";
  EXPECT_EQ(lone->SetBufferSamples(TRUE), S_OK);
  EXPECT_EQ(lone->GetCurrentBuffer(&size, nullptr), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(lone->GetCurrentBuffer(nullptr, nullptr), E_POINTER);
  AM_MEDIA_TYPE type{};
  EXPECT_EQ(lone->GetConnectedMediaType(&type), VFW_E_NOT_CONNECTED);
  lone->Release();

  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 64, 48), S_OK);
  EXPECT_EQ(tool.grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
  ASSERT_EQ(tool.grabber->GetConnectedMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biWidth, 64);
  quorvel::dshow::freeMediaType(type);
  DestroyWindow(owner);
}

TEST_F(Grabber, ASampleIsSizedAndCopiedOnlyIntoABufferThatHoldsIt) {
  useCameras("[" + camera(64, 48) + "]");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 64, 48), S_OK);
  const LONG bytes = waitForSample(tool.grabber);
  ASSERT_EQ(bytes, 64 * 3 * 48);

  std::vector<BYTE> buffer(bytes + 8, 0xEE);
  struct Case {
    LONG given;
    HRESULT result;
    LONG after;
  } cases[] = {
      {bytes - 1, E_OUTOFMEMORY, bytes - 1},  // too small: nothing copied
      {bytes, S_OK, bytes},
      {bytes + 8, S_OK, bytes},  // the size that came back is what was copied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    LONG size = c.given;
    EXPECT_EQ(tool.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(buffer.data())), c.result);
    EXPECT_EQ(size, c.after);
    const bool copied = std::any_of(buffer.begin(), buffer.begin() + bytes, [](BYTE b) { return b != 0xEE; });
    EXPECT_EQ(copied, c.result == S_OK);
    EXPECT_EQ(buffer[bytes], 0xEE) << "nothing is written past the sample";
  }
  EXPECT_EQ(tool.grabber->SetBufferSamples(FALSE), S_OK);
  LONG size = bytes;
  EXPECT_EQ(tool.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(buffer.data())), E_INVALIDARG);
  DestroyWindow(owner);
}

TEST_F(Grabber, RowsArriveBottomFirstPaddedToFourBytes) {
  struct Case {
    const char* format;
    int tolerance;  // YUY2 goes through the camera's and then the converter's rounding
  } cases[] = {{"RGB24", 0}, {"YUY2", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // YUY2 needs an even width; RGB24 gets the odd one whose rows need padding.
    const int width = std::string(c.format) == "YUY2" ? 162 : 161;
    const int height = 6;
    useCameras("[" + imageCamera(width, height, std::string("\"format\": \"") + c.format + "\"") + "]");
    HWND owner = ownerWindow();
    ASSERT_EQ(tool.open(), S_OK);
    ASSERT_EQ(tool.build(owner, 0, 0, 64, 48), S_OK);
    const std::size_t stride = (3 * width + 3) & ~3;
    ASSERT_EQ(waitForSample(tool.grabber), static_cast<LONG>(stride * height));
    std::vector<BYTE> frame(stride * height);
    LONG size = static_cast<LONG>(frame.size());
    ASSERT_EQ(tool.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(frame.data())), S_OK);
    for (int row = 0; row < height; ++row) {
      const int pictureRow = height - 1 - row;  // the first row in memory is the bottom one
      for (int x : {0, width / 2, width - 1})
        for (int c3 = 0; c3 < 3; ++c3)
          EXPECT_NEAR(frame[row * stride + 3 * x + c3], rowLevel(pictureRow), c.tolerance)
              << "memory row " << row << " x " << x;
    }
    tool.close();
    DestroyWindow(owner);
  }
}

TEST_F(Grabber, OneShotEndsTheStreamAfterTheFirstSampleWhileTheGraphRuns) {
  useCameras("[" + camera(32, 24) + "]");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 32, 24), S_OK);
  tool.mediaControl->Stop();
  auto* grabber = dynamic_cast<quorvel::dshow::SampleGrabber*>(quorvel::com::objectOf(tool.grabber));
  ASSERT_NE(grabber, nullptr);
  // The first run may have passed a frame or two before it stopped.
  const long long before = grabber->samplesReceived();
  ASSERT_EQ(tool.grabber->SetOneShot(TRUE), S_OK);
  ASSERT_EQ(tool.mediaControl->Run(), S_OK);
  ASSERT_GT(waitForSample(tool.grabber), 0);
  // The preview branch keeps counting frames; the grabber has taken only the first.
  auto* graph = quorvel::dshow::graphOf(tool.graph);
  const auto* renderer = graph->videoRenderer();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (renderer->framesReceived() < 5 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(renderer->framesReceived(), 5);
  EXPECT_EQ(grabber->samplesReceived(), before + 1);
  OAFilterState state = -1;
  EXPECT_EQ(tool.mediaControl->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  DestroyWindow(owner);
}

}  // namespace
