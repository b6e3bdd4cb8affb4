// quorvel_bench_frame: what the marker library costs per frame, detection and pose,
// built for every host the tool ships on, so the 32-bit Windows library can be timed
// beside the 64-bit one on the same frames (bench/frame/run.py runs them side by
// side). It reads frames in the detector's own layout (top-down B, G, R, 255, as
// quorvel_renderframe writes a .bgra file) and prints, per frame, the medians and the
// numbers it found, exactly, so the builds' results can be compared. It reports;
// nothing here passes or fails.
#include <AR/ar.h>
#include <AR/param.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char usage[] =
    "usage: quorvel_bench_frame --data DIR [--rounds N] WIDTHxHEIGHT=FRAME.bgra ...\n"
    "\n"
    "  --data DIR   the folder holding Data/camera_para.dat and Data/patt.quorvel\n"
    "  --rounds N   timed detections per frame; medians are printed (default 200)\n"
    "\n"
    "Prints one line per frame:\n"
    "  frame W H detect_us pose_us seen cf vertex(8) transform(12)\n"
    "the numbers of the last round, each exactly (%.17g), for comparing builds.\n";

double microseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<ARUint8> pixels;
};

bool readFrame(const std::string& argument, Frame* frame) {
  const std::size_t eq = argument.find('=');
  if (eq == std::string::npos || std::sscanf(argument.c_str(), "%dx%d", &frame->width, &frame->height) != 2 ||
      frame->width <= 0 || frame->height <= 0)
    return false;
  const std::string path = argument.substr(eq + 1);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  frame->pixels.resize(static_cast<std::size_t>(frame->width) * frame->height * 4);
  const std::size_t read = std::fread(frame->pixels.data(), 1, frame->pixels.size(), file);
  std::fclose(file);
  return read == frame->pixels.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  int rounds = 200;
  std::vector<std::string> frameArguments;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (a.find('=') != std::string::npos)
      frameArguments.push_back(a);
    else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (data.empty() || frameArguments.empty() || rounds < 1) {
    std::fputs(usage, stderr);
    return 2;
  }

  ARParam loaded;
  const std::string cameraPath = data + "/Data/camera_para.dat", patternPath = data + "/Data/patt.quorvel";
  if (arParamLoad(cameraPath.c_str(), 1, &loaded) < 0) {
    std::fprintf(stderr, "quorvel_bench_frame: cannot load %s\n", cameraPath.c_str());
    return 1;
  }
  const int pattern = arLoadPatt(patternPath.c_str());
  if (pattern < 0) {
    std::fprintf(stderr, "quorvel_bench_frame: cannot load %s\n", patternPath.c_str());
    return 1;
  }
  // The tool's numbers: threshold 100, an 80 mm marker about its centre.
  const int threshold = 100;
  double centre[2] = {0.0, 0.0};
  const double markerWidth = 80.0;

  for (const std::string& argument : frameArguments) {
    Frame frame;
    if (!readFrame(argument, &frame)) {
      std::fprintf(stderr, "quorvel_bench_frame: cannot read the frame %s\n", argument.c_str());
      return 1;
    }
    ARParam sized;
    arParamChangeSize(&loaded, frame.width, frame.height, &sized);
    if (arInitCparam(&sized) < 0) {
      std::fprintf(stderr, "quorvel_bench_frame: no set-up for %dx%d\n", frame.width, frame.height);
      return 1;
    }
    std::vector<double> detectTimes, poseTimes;
    ARMarkerInfo found;
    std::memset(&found, 0, sizeof found);
    double transform[3][4] = {};
    int seen = 0;
    const int warmUp = 5;
    for (int r = 0; r < warmUp + rounds; ++r) {
      ARMarkerInfo* markers = nullptr;
      int count = 0;
      const Clock::time_point start = Clock::now();
      if (arDetectMarker(frame.pixels.data(), threshold, &markers, &count) < 0) {
        std::fprintf(stderr, "quorvel_bench_frame: detection failed at %dx%d\n", frame.width, frame.height);
        return 1;
      }
      const Clock::time_point detected = Clock::now();
      // The most confident square with our pattern, as the tool chooses it.
      int best = -1;
      for (int m = 0; m < count; ++m)
        if (markers[m].id == pattern && markers[m].cf >= 0.5 && (best < 0 || markers[m].cf > markers[best].cf))
          best = m;
      if (best >= 0) arGetTransMat(&markers[best], centre, markerWidth, transform);
      const Clock::time_point posed = Clock::now();
      if (r < warmUp) continue;
      detectTimes.push_back(microseconds(start, detected));
      poseTimes.push_back(microseconds(detected, posed));
      seen = best >= 0;
      if (seen) found = markers[best];
    }
    std::printf("frame %d %d %.2f %.2f %d %.17g", frame.width, frame.height, median(detectTimes), median(poseTimes),
                seen, found.cf);
    for (const auto& vertex : found.vertex) std::printf(" %.17g %.17g", vertex[0], vertex[1]);
    for (const auto& row : transform)
      for (double v : row) std::printf(" %.17g", v);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
