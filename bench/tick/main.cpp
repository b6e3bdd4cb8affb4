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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_list.h"
#include "capture/capture_graph.h"
#include "common/cli.h"
#include "display/key_compose.h"
#include "lifecycle/app_state.h"
#include "link/protocol.h"
#include "quorvel/sim.h"
#include "tracking/convert_frame.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define QUORVEL_BENCH_AVX2 1
#else
#define QUORVEL_BENCH_AVX2 0
#endif

namespace {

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

Settings settingsFrom(quorvel::tools::Args& args) {
  Settings s;
  s.dataDir = args.text("data", s.dataDir);
  s.ticks = args.has("quick") ? 30 : args.integer("ticks", s.ticks);
  if (s.ticks < 1) throw quorvel::tools::UsageError("--ticks must be at least 1");
  if (!args.positional().empty())
    throw quorvel::tools::UsageError("unexpected argument '" + args.positional()[0] + "'");
  args.rejectUnused();
  return s;
}

// Microseconds that `work` took.
template <typename Work>
double timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The same once more right after an untimed run, so that it finds its bytes in the
// caches however many buffers the other work of the round went through.
template <typename Work>
double hot(Work&& work) {
  work();
  return timed(work);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One virtual camera of the given size, seeing our marker 0.5 m away, turned and
// tilted, with a webcam's blur and noise. Two frames a second are plenty: the
// grabber keeps the latest, and a slow stream leaves the processor to the ticks.
std::string cameraScenario(int width, int height) {
  char json[512];
  std::snprintf(json, sizeof json,
                R"({"cameras": [{"name": "Bench Camera", "width": %d, "height": %d, "fps": 2, )"
                R"("scene": {"motion": "still", "distance": 500, "tilt_deg": 30, "roll_deg": 20, )"
                R"("offset_x": 30, "offset_y": -20, "blur_sigma": 0.6, "noise_sigma": 2}}]})",
                width, height);
  return json;
}

// The tool's own capture graph on that camera, running, with a first frame in the
// grabber. Returns the grabbed frame's size in bytes.
LONG startCamera(int width, int height) {
  std::string error;
  if (!quorvel::sim::loadScenarioText(cameraScenario(width, height), &error)) {
    std::fprintf(stderr, "quorvel_bench_tick: scenario: %s\n", error.c_str());
    std::exit(1);
  }
  if (!openGraph() || !listCameras(appState.cameraList) ||
      !buildGraph(appState.videoOwner, 0, 0xFF00FF, 0, 0, width, height, &appState.frameWidth, &appState.frameHeight)) {
    std::fprintf(stderr, "quorvel_bench_tick: the capture graph did not run at %dx%d\n", width, height);
    std::exit(1);
  }
  LONG size = 0;
  for (int waited = 0; !queryFrameBytes(&size); waited += 10) {
    if (waited > 10000) {
      std::fprintf(stderr, "quorvel_bench_tick: no frame reached the grabber at %dx%d\n", width, height);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return size;
}

void stopCamera() {
  teardownGraph();
  closeGraph();
}

struct TickCosts {
  double memcpy, grab, convert, detect, pose, line;
  int seen;
};

// The tick's own sequence on the running graph: the copy out of the grabber into the
// capture buffer, the conversion, the detection, the pose (continuing from the
// previous tick, as the tick does) and the line. The reference, a plain memcpy of
// the capture buffer's bytes, is timed in the same ticks, before the grabber copy so
// that the conversion finds its input as warm as in the tool.
TickCosts measureTick(LONG size, int width, int height, int ticks, std::vector<unsigned char>& grabbed) {
  const std::size_t bytes = static_cast<std::size_t>(size);
  std::vector<unsigned char> capture(bytes), reference(bytes), tracker(static_cast<std::size_t>(width) * height * 4);
  std::vector<double> copyTimes, grabTimes, convertTimes, detectTimes, poseTimes, lineTimes;
  int seen = 0;
  resetContinuity();
  const int warmUp = 10;
  for (int i = 0; i < warmUp + ticks; ++i) {
    ARMarkerInfo* markers = nullptr;
    int count = 0;
    CameraPose pose;
    char line[camLineCapacity];
    int length = 0;
    int copied = 0;
    const double c = timed([&] { std::memcpy(reference.data(), capture.data(), bytes); });
    const double g = timed([&] { copied = copyCurrentFrame(capture.data(), size); });
    if (!copied) {
      std::fprintf(stderr, "quorvel_bench_tick: the grabber gave no frame at %dx%d\n", width, height);
      std::exit(1);
    }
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
    grabTimes.push_back(g);
    convertTimes.push_back(v);
    detectTimes.push_back(d);
    poseTimes.push_back(p);
    lineTimes.push_back(l);
  }
  grabbed = capture;
  return {median(copyTimes),
          median(grabTimes),
          median(convertTimes),
          median(detectTimes),
          median(poseTimes),
          median(lineTimes),
          seen};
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

// Pixels in memory of a page's alignment, as the tool's DIB sections are (its screen
// copy and its picture), so that every store of a row falls where it does in the tool.
struct PagePixels {
  std::unique_ptr<DWORD, decltype(&std::free)> memory{nullptr, &std::free};
  std::size_t count = 0;
  explicit PagePixels(std::size_t pixels, DWORD value = 0) : count(pixels) {
    memory.reset(static_cast<DWORD*>(std::aligned_alloc(4096, (pixels * sizeof(DWORD) + 4095) & ~std::size_t{4095})));
    if (!memory) {
      std::fprintf(stderr, "quorvel_bench_tick: no memory for a picture of %zu pixels\n", pixels);
      std::exit(1);
    }
    std::fill(data(), data() + count, value);
  }
  DWORD* data() const { return memory.get(); }
  bool operator==(const PagePixels& other) const {
    return count == other.count && std::equal(data(), data() + count, other.data());
  }
};

// What a composition bound by memory comes to: the same loads and stores (eight pixels
// of the screen copy and the frame's bytes that they show, eight pixels of the
// picture) with no arithmetic between but an AND.
#if QUORVEL_BENCH_AVX2
__attribute__((target("avx2"))) void floorRowsByAvx2(const KeyFrame& frame, const KeyScale& scale, const DWORD* under,
                                                     DWORD* out, int width, int height) {
  const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    const DWORD* seen = under + static_cast<long long>(y) * width;
    DWORD* shown = out + static_cast<long long>(y) * width;
    for (int x = 0; x + 8 <= width; x += 8) {
      const long long at = std::min<long long>(scale.columns[x], stride - 32);
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + at));
      const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + x), _mm256_and_si256(u, c));
    }
  }
}
#endif

void floorRows(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int width, int height) {
#if QUORVEL_BENCH_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return floorRowsByAvx2(frame, scale, under, out, width, height);
#endif
  for (int y = 0; y < height; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    for (int x = 0; x < width; ++x) {
      DWORD c;
      std::memcpy(&c, row + scale.columns[x], 3);
      out[static_cast<long long>(y) * width + x] = under[static_cast<long long>(y) * width + x] & c;
    }
  }
}

struct CompositionCosts {
  // memcpy of the picture just made in the round, and memcpy alone: two buffers of the
  // picture's size copied over and over with nothing else between, the stricter base.
  double memcpy, alone, byPixel;
  // The memory floor (floorRows), in the rounds of the forms and in those of the
  // stores. The tool's form on a new copy with ordinary and with
  // streaming stores, each alone and followed by a copy of its picture, as the layered
  // window reads it next; and which of the two the composition takes by itself.
  double roundFloor, floor, stored, streamed, storedRead, streamedRead;
  bool streamsByItself;
  // Per form (SSE2, SSSE3, AVX2, as far as this processor goes): a composition on a
  // new screen copy, and one on a copy the picture was composed from before.
  double fresh[3], kept[3];
  int forms;
  double keyShare;
  bool same;
};

// The software colour key's picture from a grabbed frame, stretched to a view of the
// given size, over an area painted as Poser paints its view: the key with a figure in
// the middle whose rim is mixed with the key. memcpy copies the picture's bytes, timed
// in the same rounds, as is the plain pixel-by-pixel form the fast ones must match
// (same: all the pictures are byte for byte equal). The screen copy and
// UpdateLayeredWindow are Windows' work and are not here.
CompositionCosts measureComposition(const std::vector<unsigned char>& grabbed, int frameWidth, int frameHeight,
                                    int width, int height, int rounds) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  PagePixels under(pixels), plain(pixels), reference(pixels);
  long long keyed = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width / 5.0), dy = (y - height / 2.0) / (height / 2.5);
      const double r = dx * dx + dy * dy;
      DWORD p = 0xFF00FF;
      if (r < 0.9)
        p = 0xE0B090;
      else if (r < 1.0)
        p = 0xF060C0;  // the rim, between the figure and the key
      under.data()[static_cast<std::size_t>(y) * width + x] = p;
      keyed += isKeyPixel(p, 0xFF00FF);
    }
  std::vector<int> columns(static_cast<std::size_t>(width)), rows(static_cast<std::size_t>(height));
  const KeyFrame frame{grabbed.data(), frameWidth, frameHeight};
  const KeyScale scale{columns.data(), rows.data()};
  fillKeyScale(frame, width, height, scale);
  const int widest = keyComposeForm(2);
  CompositionCosts costs{};
  costs.forms = widest + 1;
  std::vector<double> copyTimes, plainTimes, freshTimes[3], keptTimes[3], roundFloorTimes;
  std::vector<PagePixels> fresh, kept;
  for (int form = 0; form < costs.forms; ++form) {
    fresh.emplace_back(pixels);
    kept.emplace_back(pixels);
  }
  std::vector<KeySpans> spans(costs.forms);
  for (int form = 0; form < costs.forms; ++form) {
    // The first composition on the copy reads it, the second makes its runs.
    keyComposeForm(form);
    for (int i = 0; i < 2; ++i)
      composeKeyedOnCopy(frame, scale, under.data(), 1, spans[form], kept[form].data(), width, height, 0xFF00FF);
  }
  for (int i = 0; i < rounds; ++i) {
    plainTimes.push_back(
        hot([&] { composeKeyedByPixel(frame, scale, under.data(), plain.data(), width, height, 0xFF00FF); }));
    for (int form = 0; form < costs.forms; ++form) {
      keyComposeForm(form);
      freshTimes[form].push_back(
          hot([&] { composeKeyed(frame, scale, under.data(), fresh[form].data(), width, height, 0xFF00FF); }));
      keptTimes[form].push_back(hot([&] {
        composeKeyedOnCopy(frame, scale, under.data(), 1, spans[form], kept[form].data(), width, height, 0xFF00FF);
      }));
    }
    // The floor in the same rounds, into the buffer the memcpy then fills.
    roundFloorTimes.push_back(hot([&] { floorRows(frame, scale, under.data(), reference.data(), width, height); }));
    // The picture just made, copied as it is: its bytes hot, as the compositions' are.
    copyTimes.push_back(hot([&] { std::memcpy(reference.data(), kept[widest].data(), pixels * sizeof(DWORD)); }));
  }
  keyComposeForm(widest);
  // The floor and the composition with and without streaming stores, each picture then
  // read as the layered window reads it, in an order that turns every round.
  const long long streamsFrom = keyComposeStreamedFrom(0);
  keyComposeStreamedFrom(streamsFrom);
  costs.streamsByItself = static_cast<long long>(pixels * sizeof(DWORD)) >= streamsFrom;
  std::vector<double> floorTimes, storedTimes, streamedTimes, storedReadTimes, streamedReadTimes;
  // The floor writes where the stored composition does, so both find the same caches.
  PagePixels stored(pixels), streamed(pixels), read(pixels);
  for (int i = 0; i < rounds; ++i) {
    for (int turn = 0; turn < 3; ++turn) {
      const int which = (turn + i) % 3;
      if (which == 2) {
        floorTimes.push_back(hot([&] { floorRows(frame, scale, under.data(), stored.data(), width, height); }));
        continue;
      }
      const bool stream = which == 1;
      keyComposeStreamedFrom(stream ? 0 : 1LL << 62);
      DWORD* picture = stream ? streamed.data() : stored.data();
      auto compose = [&] { composeKeyed(frame, scale, under.data(), picture, width, height, 0xFF00FF); };
      (stream ? streamedTimes : storedTimes).push_back(hot(compose));
      (stream ? streamedReadTimes : storedReadTimes).push_back(hot([&] {
        compose();
        std::memcpy(read.data(), picture, pixels * sizeof(DWORD));
      }));
    }
  }
  keyComposeStreamedFrom(1LL << 62);
  composeKeyed(frame, scale, under.data(), stored.data(), width, height, 0xFF00FF);  // for `same`
  keyComposeStreamedFrom(streamsFrom);
  costs.floor = median(floorTimes);
  costs.roundFloor = median(roundFloorTimes);
  costs.stored = median(storedTimes);
  costs.streamed = median(streamedTimes);
  costs.storedRead = median(storedReadTimes);
  costs.streamedRead = median(streamedReadTimes);
  std::vector<double> aloneTimes;
  PagePixels from(pixels, 1), to(pixels);
  for (int i = 0; i < rounds; ++i)
    aloneTimes.push_back(hot([&] { std::memcpy(to.data(), from.data(), pixels * sizeof(DWORD)); }));
  costs.alone = median(aloneTimes);
  costs.memcpy = median(copyTimes);
  costs.byPixel = median(plainTimes);
  costs.same = true;
  for (int form = 0; form < costs.forms; ++form) {
    costs.fresh[form] = median(freshTimes[form]);
    costs.kept[form] = median(keptTimes[form]);
    costs.same = costs.same && fresh[form] == plain && kept[form] == plain && spans[form].state == KeySpans::made;
  }
  costs.same = costs.same && stored == plain && streamed == plain;
  costs.keyShare = static_cast<double>(keyed) / static_cast<double>(pixels);
  return costs;
}

}  // namespace

int runBench(const Settings& settings) {
  // The tool's own set-up, from the data folder as the tool runs from its installation.
  std::error_code error;
  std::filesystem::current_path(settings.dataDir, error);
  if (error) {
    std::fprintf(stderr, "quorvel_bench_tick: cannot enter %s\n", settings.dataDir.c_str());
    return 1;
  }
  static char patternPath[260] = "Data/patt.quorvel";
  if (!loadTracker(patternPath, 80.0)) return 1;
  // What the capture graph hangs off in the tool: the camera list and the hidden
  // window the video is laid into.
  appState.cameraList =
      CreateWindowExA(0, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  appState.videoOwner =
      CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);

  struct Size {
    int width, height;
  };
  const Size sizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

  std::printf("One frame tick, stage by stage: medians of %d ticks per size, in microseconds,\n", settings.ticks);
  std::printf("on a running capture graph with a virtual camera that sees our marker.\n");
  std::printf("memcpy is a plain copy of the grabbed frame's bytes, timed in the same ticks.\n\n");
  std::printf("%-10s %8s %7s %7s %7s %7s %6s %6s %7s | %6s %6s %6s %6s %7s\n", "size", "bytes", "memcpy", "grab",
              "convert", "detect", "pose", "line", "tick", "grab/", "conv/", "det/", "tick/", "seen");
  std::printf("%-10s %8s %7s %7s %7s %7s %6s %6s %7s | %6s %6s %6s %6s\n", "", "", "", "", "", "", "", "", "", "memcpy",
              "memcpy", "memcpy", "memcpy");
  std::vector<std::vector<unsigned char>> frames;
  for (const Size& size : sizes) {
    const LONG bytes = startCamera(size.width, size.height);
    sizeTracker(appState.frameWidth, appState.frameHeight);
    frames.emplace_back();
    const TickCosts t = measureTick(bytes, size.width, size.height, settings.ticks, frames.back());
    stopCamera();
    const double tick = t.grab + t.convert + t.detect + t.pose + t.line;
    char label[32];
    std::snprintf(label, sizeof label, "%dx%d", size.width, size.height);
    std::printf("%-10s %8ld %7.1f %7.1f %7.1f %7.1f %6.1f %6.2f %7.1f | %6.2f %6.2f %6.1f %6.1f %3d/%d\n", label,
                static_cast<long>(bytes), t.memcpy, t.grab, t.convert, t.detect, t.pose, t.line, tick,
                t.grab / t.memcpy, t.convert / t.memcpy, t.detect / t.memcpy, tick / t.memcpy, t.seen, settings.ticks);
  }
  std::printf(
      "\ntick = grab + convert + detect + pose + line: the tool's work in one tick. Sending\n"
      "the line and waiting for the answer are the script's pace and are not in it.\n\n");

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
      std::printf("%-10s %8.1f %8.1f %8.1f %8.1f %8.1f | %8.2f %8.2f %8.2f %8.2f\n", label, c.memcpy, c.bytes, c.words,
                  c.shuffle, c.chosen, c.bytes / c.memcpy, c.words / c.memcpy, c.shuffle / c.memcpy,
                  c.chosen / c.memcpy);
    else
      std::printf("%-10s %8.1f %8.1f %8.1f %8s %8.1f | %8.2f %8.2f %8s %8.2f\n", label, c.memcpy, c.bytes, c.words, "-",
                  c.chosen, c.bytes / c.memcpy, c.words / c.memcpy, "-", c.chosen / c.memcpy);
  }

  const int toolForm = keyComposeForm(2);  // what the tool takes here: the widest there is
  keyComposeForm(toolForm);
  const char* const formNames[] = {"sse2", "ssse3", "avx2"};
  std::printf(
      "\nThe software colour key's composition of one picture against memcpy of the\n"
      "picture's bytes (medians, microseconds): the view as large as the frame, and the\n"
      "640 x 480 frame stretched to larger views, as the tool shows it over Poser's view\n"
      "(740 x 560 is the demo's). plain is the pixel-by-pixel form. For each form this\n"
      "processor runs (the tool runs %s here): new, a composition on a new screen copy;\n"
      "kept, one on a copy composed from before, from the key's runs in it. same: every\n"
      "picture byte for byte the plain one's. key is the share of pixels that show the\n"
      "camera; x/ is x over memcpy. The second table holds the same against memcpy\n"
      "alone (two buffers of the picture's size, nothing else between the copies).\n\n",
      formNames[toolForm]);
  std::printf("%-9s %-9s %7s %7s", "frame", "view", "memcpy", "plain");
  for (int form = 0; form <= toolForm; ++form) std::printf(" %5s-new %4s-kept", formNames[form], formNames[form]);
  std::printf(" %4s %4s |", "key", "same");
  for (int form = 0; form <= toolForm; ++form) std::printf(" %5s-new/ %4s-kept/", formNames[form], formNames[form]);
  std::printf("\n");
  struct View {
    std::size_t frame;
    int width, height;
  };
  const View views[] = {{1, 640, 480}, {2, 1280, 720}, {3, 1920, 1080}, {1, 740, 560}, {1, 1280, 720}, {1, 1920, 1080}};
  std::vector<CompositionCosts> costs;
  for (const View& v : views) {
    const Size& f = sizes[v.frame];
    const CompositionCosts c =
        measureComposition(frames[v.frame], f.width, f.height, v.width, v.height, settings.ticks);
    costs.push_back(c);
    char frameLabel[32], viewLabel[32];
    std::snprintf(frameLabel, sizeof frameLabel, "%dx%d", f.width, f.height);
    std::snprintf(viewLabel, sizeof viewLabel, "%dx%d", v.width, v.height);
    std::printf("%-9s %-9s %7.1f %7.1f", frameLabel, viewLabel, c.memcpy, c.byPixel);
    for (int form = 0; form < c.forms; ++form) std::printf(" %9.1f %9.1f", c.fresh[form], c.kept[form]);
    std::printf(" %3.0f%% %4s |", c.keyShare * 100, c.same ? "yes" : "NO");
    for (int form = 0; form < c.forms; ++form)
      std::printf(" %10.2f %10.2f", c.fresh[form] / c.memcpy, c.kept[form] / c.memcpy);
    std::printf("\n");
  }
  std::printf("\n%-9s %-9s %7s |", "frame", "view", "alone");
  for (int form = 0; form <= toolForm; ++form) std::printf(" %5s-new/ %4s-kept/", formNames[form], formNames[form]);
  std::printf("\n");
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const CompositionCosts& c = costs[i];
    char frameLabel[32], viewLabel[32];
    std::snprintf(frameLabel, sizeof frameLabel, "%dx%d", sizes[views[i].frame].width, sizes[views[i].frame].height);
    std::snprintf(viewLabel, sizeof viewLabel, "%dx%d", views[i].width, views[i].height);
    std::printf("%-9s %-9s %7.1f |", frameLabel, viewLabel, c.alone);
    for (int form = 0; form < c.forms; ++form)
      std::printf(" %10.2f %10.2f", c.fresh[form] / c.alone, c.kept[form] / c.alone);
    std::printf("\n");
  }
  std::printf(
      "\nWhat memory allows, and streaming stores, in the tool's form on a new copy\n"
      "(medians, microseconds). floor moves the composition's bytes (the copy, the frame\n"
      "bytes each view pixel shows, the picture) with an AND and nothing else: what a\n"
      "composition bound by memory comes to. The first floor is timed in the first table's rounds,\n"
      "beside its memcpy and compositions; the rest in rounds of their own, which turn\n"
      "between the floor and the composition with ordinary stores (stored) and with\n"
      "streaming stores (streamed); +read is the same followed by a memcpy of the\n"
      "picture, as UpdateLayeredWindow reads it next. x/ is x over the first table's\n"
      "memcpy. takes: the stores the composition takes here by itself (it streams where\n"
      "the picture and the copy outgrow the last-level cache).\n\n");
  std::printf("%-9s %-9s %7s %7s %6s | %7s %7s %8s %7s %8s | %6s %7s %8s %5s\n", "frame", "view", "memcpy", "floor",
              "floor/", "floor", "stored", "streamed", "stored", "streamed", "floor/", "stored/", "streamed", "takes");
  std::printf("%-9s %-9s %7s %7s %6s | %7s %7s %8s %7s %8s | %6s %7s %8s\n", "", "", "", "", "", "", "", "", "+read",
              "+read", "", "", "/");
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const CompositionCosts& c = costs[i];
    char frameLabel[32], viewLabel[32];
    std::snprintf(frameLabel, sizeof frameLabel, "%dx%d", sizes[views[i].frame].width, sizes[views[i].frame].height);
    std::snprintf(viewLabel, sizeof viewLabel, "%dx%d", views[i].width, views[i].height);
    std::printf("%-9s %-9s %7.1f %7.1f %6.2f | %7.1f %7.1f %8.1f %7.1f %8.1f | %6.2f %7.2f %8.2f %5s\n", frameLabel,
                viewLabel, c.memcpy, c.roundFloor, c.roundFloor / c.memcpy, c.floor, c.stored, c.streamed, c.storedRead,
                c.streamedRead, c.floor / c.memcpy, c.stored / c.memcpy, c.streamed / c.memcpy,
                c.streamsByItself ? "strm" : "std");
  }
  return 0;
}

int main(int argc, char** argv) {
  int result = 0;
  const int usageResult =
      quorvel::tools::runTool("quorvel_bench_tick", usage, argc, argv, {"quick"},
                              [&](quorvel::tools::Args& args) { result = runBench(settingsFrom(args)); });
  return usageResult ? usageResult : result;
}
