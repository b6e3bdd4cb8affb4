// quorvel_bench_tick: what one frame tick costs, stage by stage, beside a plain
// memcpy of the same grabbed frame measured in the same run. It reports; nothing
// here passes or fails.
#include <AR/ar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image.h"
#include "link/protocol.h"
#include "render.h"
#include "tracking/convert_frame.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"

namespace {

namespace render = quorvel::render;
using Clock = std::chrono::steady_clock;

struct Settings {
  std::string dataDir = QUORVEL_DATA_DIR;
  int ticks = 300;
};

const char usage[] =
    "usage: quorvel_bench_tick [--data DIR] [--ticks N] [--quick]\n"
    "\n"
    "  --data DIR   the repository's data folder (camera, our marker)\n"
    "  --ticks N    timed ticks per frame size; medians are printed (default 300)\n"
    "  --quick      30 ticks per size, to try it out\n";

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorvel_bench_tick: %s needs a value\n%s", arg.c_str(), usage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") {
      s.dataDir = value();
    } else if (arg == "--ticks") {
      s.ticks = std::atoi(value().c_str());
      if (s.ticks < 1) {
        std::fprintf(stderr, "quorvel_bench_tick: --ticks must be at least 1\n");
        std::exit(2);
      }
    } else if (arg == "--quick") {
      s.ticks = 30;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "quorvel_bench_tick: unknown option %s\n%s", arg.c_str(), usage);
      std::exit(2);
    }
  }
  return s;
}

// Microseconds that `work` took.
template <typename Work>
double timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

render::Image markerImage(const std::string& dataDir) {
  const quorvel::tools::Image png = quorvel::tools::readImage(dataDir + "/markers/quorvel.png");
  render::Image marker;
  marker.width = png.width;
  marker.height = png.height;
  marker.channels = png.channels;
  marker.pixels = png.pixels;
  return marker;
}

// A frame as the camera hands it to the grabber: our marker 0.5 m away, turned and
// tilted, with a webcam's blur and noise.
std::vector<unsigned char> grabbedFrame(const render::Image& marker, int width, int height) {
  ARParam sized;
  arParamChangeSize(&markerTracker.cameraParams, width, height, &sized);
  render::View view;
  view.distance = 500;
  view.tiltDeg = 30;
  view.rollDeg = 20;
  view.offsetX = 30;
  view.offsetY = -20;
  double conv[3][4];
  render::convFromView(view, conv);
  render::Options look;
  look.blurSigma = 0.6;
  look.noiseSigma = 2.0;
  render::Frame frame;
  if (!render::renderMarker(marker, markerTracker.markerWidth, conv, sized, look, frame)) {
    std::fprintf(stderr, "quorvel_bench_tick: cannot render a %dx%d frame\n", width, height);
    std::exit(1);
  }
  return render::toBottomUpBgr24(frame);
}

struct TickCosts {
  double memcpy, convert, detect, pose, line;
  int seen;
};

// The tick's own sequence on one frame: the grabbed bytes copied into the capture
// buffer (plain memcpy: the reference), converted, detected, turned into a pose
// (continuing from the previous tick, as the tick does), written as the line.
TickCosts measureTick(const std::vector<unsigned char>& grabbed, int width, int height, int ticks) {
  const std::size_t bytes = grabbed.size();
  std::vector<unsigned char> capture(bytes), tracker(static_cast<std::size_t>(width) * height * 4);
  std::vector<double> copyTimes, convertTimes, detectTimes, poseTimes, lineTimes;
  int seen = 0;
  resetContinuity();
  const int warmUp = 10;
  for (int i = 0; i < warmUp + ticks; ++i) {
    ARMarkerInfo* markers = nullptr;
    int count = 0;
    CameraPose pose;
    char line[camLineCapacity];
    int length = 0;
    const double c = timed([&] { std::memcpy(capture.data(), grabbed.data(), bytes); });
    const double v = timed([&] { convertFrame(capture.data(), tracker.data(), width, height); });
    const double d = timed([&] {
      if (arDetectMarker(tracker.data(), markerTracker.threshold, &markers, &count) < 0) count = -1;
    });
    if (count < 0) {
      std::fprintf(stderr, "quorvel_bench_tick: detection failed at %dx%d\n", width, height);
      std::exit(1);
    }
    const double p = timed([&] { poseFromMarkers(markers, count, &pose); });
    const double l = timed([&] { length = formatCamLine(line, sizeof line, pose); });
    if (i < warmUp) continue;
    if (markerTracker.markerIndex >= 0 && length > 0) ++seen;
    copyTimes.push_back(c);
    convertTimes.push_back(v);
    detectTimes.push_back(d);
    poseTimes.push_back(p);
    lineTimes.push_back(l);
  }
  return {median(copyTimes), median(convertTimes), median(detectTimes), median(poseTimes), median(lineTimes), seen};
}

struct ConversionCosts {
  double memcpy, bytes, words, shuffle, chosen;
};

// Every form of the conversion on the same frame, each run right after a memcpy of
// it so that all of them start with the frame equally warm.
ConversionCosts measureConversions(const std::vector<unsigned char>& grabbed, int width, int height, int ticks) {
  const std::size_t bytes = grabbed.size();
  std::vector<unsigned char> capture(bytes), tracker(static_cast<std::size_t>(width) * height * 4);
  const bool shuffle = shuffleConversionAvailable();
  std::vector<double> copyTimes, byteTimes, wordTimes, shuffleTimes, chosenTimes;
  auto after = [&](auto convert) {
    std::memcpy(capture.data(), grabbed.data(), bytes);
    return timed([&] { convert(capture.data(), tracker.data(), width, height); });
  };
  for (int i = 0; i < ticks; ++i) {
    copyTimes.push_back(timed([&] { std::memcpy(capture.data(), grabbed.data(), bytes); }));
    byteTimes.push_back(after(convertFrameBytes));
    wordTimes.push_back(after(convertFrameWords));
    if (shuffle) shuffleTimes.push_back(after(convertFrameShuffle));
    chosenTimes.push_back(after(convertFrame));
  }
  return {median(copyTimes), median(byteTimes), median(wordTimes), shuffle ? median(shuffleTimes) : 0.0,
          median(chosenTimes)};
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = parse(argc, argv);

  // The tool's own set-up, from the data folder as the tool runs from its installation.
  std::error_code error;
  std::filesystem::current_path(settings.dataDir, error);
  if (error) {
    std::fprintf(stderr, "quorvel_bench_tick: cannot enter %s\n", settings.dataDir.c_str());
    return 1;
  }
  static char patternPath[260] = "Data/patt.quorvel";
  if (!loadTracker(patternPath, 80.0)) return 1;
  const render::Image marker = markerImage(settings.dataDir);

  struct Size {
    int width, height;
  };
  const Size sizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

  std::printf("One frame tick, stage by stage: medians of %d ticks per size, in microseconds.\n", settings.ticks);
  std::printf("memcpy is a plain copy of the grabbed frame's bytes, timed in the same ticks.\n\n");
  std::printf("%-10s %9s %8s %8s %8s %8s %7s %8s | %8s %8s %8s %6s\n", "size", "bytes", "memcpy", "convert", "detect",
              "pose", "line", "tick*", "conv/cpy", "tick/cpy", "det/cpy", "seen");
  std::vector<std::vector<unsigned char>> frames;
  for (const Size& size : sizes) {
    sizeTracker(size.width, size.height);
    frames.push_back(grabbedFrame(marker, size.width, size.height));
    const TickCosts t = measureTick(frames.back(), size.width, size.height, settings.ticks);
    const double tick = t.convert + t.detect + t.pose + t.line;
    char label[32];
    std::snprintf(label, sizeof label, "%dx%d", size.width, size.height);
    std::printf("%-10s %9zu %8.1f %8.1f %8.1f %8.1f %7.2f %8.1f | %8.2f %8.1f %8.1f %3d/%d\n", label,
                frames.back().size(), t.memcpy, t.convert, t.detect, t.pose, t.line, tick, t.convert / t.memcpy,
                tick / t.memcpy, t.detect / t.memcpy, t.seen, settings.ticks);
  }
  std::printf("\n* tick = convert + detect + pose + line. The copy out of the grabber is not in it:\n"
              "  this tree has no Sample Grabber on POSIX yet, and no stand-in is timed for it.\n\n");

  std::printf("The conversion's forms against memcpy of the same frame (medians, microseconds).\n");
  std::printf("chosen is what convertFrame picked on this processor: %s.\n\n",
              shuffleConversionAvailable() ? "the shuffle form" : "the word form");
  std::printf("%-10s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "size", "memcpy", "bytes", "words", "shuffle", "chosen",
              "byte/cpy", "word/cpy", "shuf/cpy", "chos/cpy");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ConversionCosts c = measureConversions(frames[i], sizes[i].width, sizes[i].height, settings.ticks);
    char label[32];
    std::snprintf(label, sizeof label, "%dx%d", sizes[i].width, sizes[i].height);
    if (c.shuffle > 0)
      std::printf("%-10s %8.1f %8.1f %8.1f %8.1f %8.1f | %8.2f %8.2f %8.2f %8.2f\n", label, c.memcpy, c.bytes,
                  c.words, c.shuffle, c.chosen, c.bytes / c.memcpy, c.words / c.memcpy, c.shuffle / c.memcpy,
                  c.chosen / c.memcpy);
    else
      std::printf("%-10s %8.1f %8.1f %8.1f %8s %8.1f | %8.2f %8.2f %8s %8.2f\n", label, c.memcpy, c.bytes, c.words,
                  "-", c.chosen, c.bytes / c.memcpy, c.words / c.memcpy, "-", c.chosen / c.memcpy);
  }
  return 0;
}
