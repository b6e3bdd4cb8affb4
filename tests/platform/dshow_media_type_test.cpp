// The video formats the layer's filters offer: the figures a caller reads from them.
#include <gtest/gtest.h>

#include "dshow/media_type.h"

namespace {

using quorvel::dshow::MediaType;

TEST(DshowMediaType, BitRateAndFrameTimeOfTheFormatsCamerasOffer) {
  struct Case {
    LONG width, height;
    double fps;
    DWORD bitRate;
    REFERENCE_TIME frameTime;
  } cases[] = {
      {640, 480, 30.0, 640u * 480 * 3 * 8 * 30, 333333},
      {161, 1, 7.5, 484u * 8 * 15 / 2, 1333333},  // rows padded to 484 bytes
      {320, 240, 1000.0, 320u * 240 * 3 * 8 * 1000, 10000},
      // More bits a second than the field holds: it says as many as it can.
      {640, 480, 1000.0, 0xFFFFFFFFu, 10000},
      {1920, 1080, 1000.0, 0xFFFFFFFFu, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.fps);
    const MediaType type = MediaType::video(MEDIASUBTYPE_RGB24, c.width, c.height, c.fps);
    const VIDEOINFOHEADER* info = type.videoInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwBitRate, c.bitRate);
    EXPECT_EQ(info->AvgTimePerFrame, c.frameTime);
  }
}

}  // namespace
