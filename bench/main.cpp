// quorvel_bench: our marker library against OpenCV's ArUco and AprilTag 3 on
// the same frames, through the same camera, at the same marker size.
#include "camera.h"
#include "clutter.h"
#include "detector.h"
#include "lights.h"
#include "markers.h"
#include "report.h"
#include "runner.h"
#include "scenes.h"
#include "stats.h"

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace bench;

namespace {

// Drives the benchmark from command line to report. main loads the camera and marker images,
// builds the wanted detectors, then for each frame size sets the camera, lets each detector learn
// its corner order and registers an empty run under the key name@size. The run functions below
// share that map: they render frames, show the same bytes to each detector of the matching marker
// kind and append scored records under the same key. After the last size the runs are summarised
// in the order they were registered, and the summaries feed the tables, the bar and the CSV files.
// Registration must come before the run functions, since it gives a run its name and size.
struct Settings {
  // The default folder comes from a macro set by the build, so it is fixed at compile time; --data
  // replaces it at run time.
  std::string dataDir = QUORVEL_DATA_DIR;
  std::string csv = "bench-results.csv";
  std::string framesCsv;
  int repetitions = 3;
  int clutterFrames = 100;
  int stillFrames = 60;
  bool quick = false;
  bool lightsOnly = false;
  std::vector<std::string> only;  // detector names; empty: all
};

const char usage[] =
    "usage: quorvel_bench [--data DIR] [--csv FILE] [--frames-csv FILE] [--reps N]\n"
    "                     [--clutter N] [--still N] [--quick] [--only NAME,...] [--lights]\n"
    "\n"
    "  --data DIR        the repository's data folder (camera, our marker)\n"
    "  --csv FILE        summary per detector and frame size (default bench-results.csv)\n"
    "  --frames-csv FILE every frame's record as well\n"
    "  --reps N          timed runs per frame; the median is kept (default 3)\n"
    "  --clutter N       marker-free frames (default 100)\n"
    "  --still N         frames per still sequence (default 60)\n"
    "  --quick           a small grid, to try the benchmark out\n"
    "  --only NAME,...   run only these detectors: ours, aruco-default, aruco-refined,\n"
    "                    apriltag, apriltag-sigma0.8\n"
    "  --lights          only the rooms' lights: detection per light, the lamp switched\n"
    "                    off and on, the marker-free frames and the cost of auto\n";

// Later arguments override earlier ones, except --only, which adds to the list. Numbers go through
// atoi, which gives 0 for text, and are then clamped: "--reps abc" runs once, "--clutter -5" means
// no marker-free frames, and "--still 1" becomes 2. Bad usage exits with 2, which keeps it apart
// from the 1 that main returns for a failure during the run.
Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop doesn't read the value as an
    // option. Whatever follows is taken as it stands: "--csv --quick" writes to a file called
    // --quick and leaves quick off.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorvel_bench: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data")
      s.dataDir = value();
    else if (arg == "--csv")
      s.csv = value();
    else if (arg == "--frames-csv")
      s.framesCsv = value();
    else if (arg == "--reps")
      s.repetitions = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--clutter")
      s.clutterFrames = std::max(0, std::atoi(value().c_str()));
    else if (arg == "--still")
      s.stillFrames = std::max(2, std::atoi(value().c_str()));
    else if (arg == "--quick")
      s.quick = true;
    else if (arg == "--lights")
      s.lightsOnly = true;
    else if (arg == "--only") {
      std::string list = value();
      // The bound is <= because start lands on size() + 1 once the last name is taken. For
      // "ours,apriltag" (13 characters) the first comma is at 4, giving "ours" and start 5; the
      // next find fails, min turns npos into 13, "apriltag" is pushed and start becomes 14, which
      // ends the loop.
      for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        s.only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "quorvel_bench: unknown argument %s (see --help)\n", arg.c_str());
      std::exit(2);
    }
  }
  return s;
}

// One fixed pose held for a whole sequence: distance in millimetres, tilt and roll in degrees. The
// name is copied into each record's set, so the summary sees it as the sequence's label.
struct Still {
  const char* name;
  double distance, tilt, roll;
};

// The first is the jitter pose; the face-on ones are where a pose can flip.
const Still stills[] = {
    {"still 0.5 m 30deg", 500, 30, 20},  {"still 0.5 m face-on", 500, 0, 0}, {"still 0.8 m face-on", 800, 0, 35},
    {"still 1.2 m face-on", 1200, 0, 0}, {"still 0.3 m 60deg", 300, 60, 90}, {"still 0.8 m 40deg", 800, 40, 200},
};

// An OpenCV corner refinement constant with the detector name it is reported under. The name is
// not copied here, so it must point to something that lives as long as the program, as the string
// literals used below do.
struct Refinement {
  int method;
  const char* name;
};

// The refinement with the smallest median corner error on a noisy sub-grid.
Refinement pickArucoRefinement(const ARParam& param, const render::Image& marker) {
  GridShape shape;
  shape.rolls = {0, 35};
  shape.offsets = {false};
  shape.noises = {2};
  const std::vector<FrameSpec> frames = gridFrames(param, shape);
  // Rendered once and kept, so that the candidates are judged on identical bytes. The GrabbedFrame
  // built in the loop only points into these buffers, so they have to outlive it.
  std::vector<std::vector<std::uint8_t>> rendered;
  for (const FrameSpec& spec : frames) rendered.push_back(renderGrabbed(marker, spec, param));

  const Refinement candidates[] = {{cv::aruco::CORNER_REFINE_SUBPIX, "aruco-subpix"},
                                   {cv::aruco::CORNER_REFINE_CONTOUR, "aruco-contour"},
                                   {cv::aruco::CORNER_REFINE_APRILTAG, "aruco-apriltag"}};
  // Stays the choice if no candidate gives an error below the starting 1e300, so the function
  // returns a usable method in that case too.
  Refinement best = candidates[0];
  double bestError = 1e300;
  std::fprintf(stderr, "choosing ArUco's corner refinement on %zu frames:\n", frames.size());
  for (const Refinement& c : candidates) {
    auto detector = makeAruco(c.method, c.name);
    detector->setCamera(param);
    // Has to come before the scoring. A detector may number its corners from another starting
    // corner, and without the learned order a correct detection would be scored as being off by
    // about the marker's width.
    learnCornerOrder(*detector, marker, param);
    std::vector<double> errors, dx, dy;
    int found = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const GrabbedFrame frame{rendered[i].data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
      const FrameRecord r = runFrame(*detector, frame, &frames[i], param, false, 1);
      found += r.found;
      // A missed frame has no corner error to add, so the median covers found frames only. The
      // number found is printed next to it but doesn't enter the choice.
      if (!r.found) continue;
      errors.push_back(r.cornerPx);
      dx.push_back(r.cornerDx);
      dy.push_back(r.cornerDy);
    }
    const double error = median(errors);
    std::fprintf(stderr, "  %-15s found %d/%zu, median corner error %.3f px, mean offset %+.2f, %+.2f px\n", c.name,
                 found, frames.size(), error, mean(dx), mean(dy));
    if (error < bestError) {
      bestError = error;
      best = c;
    }
  }
  std::fprintf(stderr, "  using %s\n", best.name);
  return best;
}

// Shows each grid pose to each detector as an unrelated frame. An image is rendered once per
// marker kind and shared by the detectors of that kind, so their times and errors can be compared
// frame by frame.
void runGrid(std::vector<std::unique_ptr<Detector>>& detectors, std::map<std::string, DetectorRun>& runs,
             const std::map<MarkerKind, render::Image>& markers, const ARParam& param, const GridShape& shape,
             int repetitions) {
  const std::vector<FrameSpec> grid = gridFrames(param, shape);
  const std::string size = std::to_string(param.xsize) + "x" + std::to_string(param.ysize);
  std::fprintf(stderr, "%s: %zu grid frames per detector\n", size.c_str(), grid.size());
  // Holds the size and stride, which are the same for the whole grid; the loop copies it and fills
  // in only the pixel pointer.
  const GrabbedFrame empty{nullptr, param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
  for (const FrameSpec& spec : grid)
    for (const auto& [kind, marker] : markers) {
      const std::vector<std::uint8_t> bytes = renderGrabbed(marker, spec, param);
      GrabbedFrame frame = empty;
      frame.bgr = bytes.data();
      for (auto& d : detectors) {
        if (d->marker() != kind) continue;
        // Drops what the detector kept from the frame before, because neighbouring grid poses are
        // close enough for a remembered one to help.
        d->forget();
        FrameRecord r = runFrame(*d, frame, &spec, param, false, repetitions);
        r.set = "grid";
        // The key must be built exactly as main builds it. operator[] would quietly create a new
        // run for a different spelling, without name or size, and main would not report it.
        runs[d->name() + "@" + size].records.push_back(r);
      }
    }
}

// Measures jitter and pose flips on a marker that doesn't move. The continued flag tells the
// detector whether it may build on the previous frame, so frames have to be shown in sequence
// order.
void runStills(std::vector<std::unique_ptr<Detector>>& detectors, std::map<std::string, DetectorRun>& runs,
               const std::map<MarkerKind, render::Image>& markers, const ARParam& param, int count) {
  const std::string size = std::to_string(param.xsize) + "x" + std::to_string(param.ysize);
  std::uint64_t seed = 50000;
  for (const Still& still : stills) {
    const std::vector<FrameSpec> frames = stillFrames(param, still.distance, still.tilt, still.roll, 8, count, seed);
    // Moves the next sequence's seed past a block as long as this one: with 60 frames the
    // sequences start from 50000, 50060, 50120 and so on.
    seed += count;
    std::fprintf(stderr, "%s: %d frames\n", still.name, count);
    for (const auto& [kind, marker] : markers) {
      // A whole sequence is held in memory because ours goes through it twice and must see the
      // same pixels both times. At 640x480 and 60 frames that is about 55 MB per marker kind.
      std::vector<std::vector<std::uint8_t>> rendered;
      for (const FrameSpec& spec : frames) rendered.push_back(renderGrabbed(marker, spec, param));
      for (auto& d : detectors) {
        if (d->marker() != kind) continue;
        // Ours twice: as the tool runs it (continued), and from scratch each frame.
        for (bool continued : {true, false}) {
          // Peers get the continued pass only; PeerDetector ignores the flag when it computes the
          // pose.
          if (!continued && kind != MarkerKind::ours) continue;
          const std::string name = continued ? d->name() : d->name() + "-fresh";
          // main registers the plain names but not "ours-fresh", so the run's name and size are
          // filled in here. For the others this writes the same values again.
          runs[name + "@" + size].name = name;
          runs[name + "@" + size].size = size;
          // Once per pass and not once per frame, so that the continued pass starts without the
          // previous sequence's pose but can carry its own from frame to frame.
          d->forget();
          for (std::size_t i = 0; i < frames.size(); ++i) {
            const GrabbedFrame frame{rendered[i].data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
            FrameRecord r = runFrame(*d, frame, &frames[i], param, continued, 1);
            r.set = still.name;
            runs[name + "@" + size].records.push_back(r);
          }
        }
      }
    }
  }
}

// There is no marker in these frames, so they go to every detector whatever its kind, and the null
// truth tells runFrame so. Frame i depends on the fixed seed 90000 + i, so a shorter run uses the
// first frames of a longer one.
void runClutter(std::vector<std::unique_ptr<Detector>>& detectors, std::map<std::string, DetectorRun>& runs,
                const ARParam& param, int count) {
  const std::string size = std::to_string(param.xsize) + "x" + std::to_string(param.ysize);
  std::fprintf(stderr, "%d marker-free frames\n", count);
  for (int i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> bytes = clutterFrame(param.xsize, param.ysize, 90000 + i);
    const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
    for (auto& d : detectors) {
      d->forget();
      FrameRecord r = runFrame(*d, frame, nullptr, param, false, 1);
      r.set = "clutter";
      runs[d->name() + "@" + size].records.push_back(r);
    }
  }
}

// The marker among clutter: every kind of clutter at a few poses, each
// detector's own marker on a white card.
void runAmongClutter(std::vector<std::unique_ptr<Detector>>& detectors, std::map<std::string, DetectorRun>& runs,
                     const std::map<MarkerKind, render::Image>& markers, const ARParam& param, bool quick,
                     int repetitions) {
  const std::string size = std::to_string(param.xsize) + "x" + std::to_string(param.ysize);
  struct Place {
    double distance, tilt, roll;
  };
  const std::vector<Place> places =
      quick ? std::vector<Place>{{500, 30, 20}, {1200, 20, 90}}
            : std::vector<Place>{{500, 30, 20}, {800, 40, 200}, {1200, 20, 90}, {400, 10, 35}};
  std::fprintf(stderr, "%s: %zu frames of a marker among clutter\n", size.c_str(),
               places.size() * clutterKinds().size());
  std::uint64_t seed = 70000;
  for (const ClutterKind& kind : clutterKinds())
    for (const Place& place : places) {
      // A one-frame still sequence is used just to get a FrameSpec for this pose; only its first
      // element is needed.
      const FrameSpec spec = stillFrames(param, place.distance, place.tilt, place.roll, 0, 1, seed)[0];
      // The spec and the seed are the same for each marker kind, so the detectors face the same
      // pose and clutter seed with only the marker exchanged.
      for (const auto& [markerKind, marker] : markers) {
        const std::vector<std::uint8_t> bytes =
            clutterScene(kind, param.xsize, param.ysize, seed, &marker, &spec, &param);
        const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
        for (auto& d : detectors) {
          if (d->marker() != markerKind) continue;
          d->forget();
          FrameRecord r = runFrame(*d, frame, &spec, param, false, repetitions);
          r.set = std::string("among ") + kind.name;
          runs[d->name() + "@" + size].records.push_back(r);
        }
      }
      // Advances once per pairing of clutter kind and place, after all marker kinds have used it,
      // so that no two pairings share a seed.
      ++seed;
    }
}

// The result points into the vector and is valid only while that vector is left unchanged. It is
// null when the detector didn't run, for example when --only leaves ours out.
const Summary* find(const std::vector<Summary>& all, const std::string& name, const std::string& size) {
  for (const Summary& s : all)
    if (s.name == name && s.size == size) return &s;
  return nullptr;
}

void printRatios(const std::vector<Summary>& all) {
  std::printf("\n== ours against each peer, measured in this run (det+pose median; detection alone) ==\n");
  for (const char* size : {"320x240", "640x480", "1280x720", "1920x1080"}) {
    const Summary* ours = find(all, "ours", size);
    if (!ours) continue;
    for (const Summary& peer : all) {
      // Skips our own two runs and peers without a timing, since a NaN would pass into the ratio
      // and be printed.
      if (peer.size != size || peer.name == "ours" || peer.name == "ours-fresh" || std::isnan(peer.fullMedian))
        continue;
      // Peer time over ours, so above 1 means ours is faster. With 0.4 ms for ours, a peer at 2.0
      // ms prints "5.0x faster", and one at 0.2 ms gives 0.5, which is inverted to "2.0x slower".
      // The detection ratio below isn't inverted: there a value under 1 means ours is slower.
      const double full = peer.fullMedian / ours->fullMedian;
      const double detect = peer.detectMedian / ours->detectMedian;
      std::printf("%-9s ours is %5.1fx %s than %-16s (%.3f vs %.3f ms); detection alone %.1fx\n", size,
                  full >= 1 ? full : 1 / full, full >= 1 ? "faster" : "slower", peer.name.c_str(), ours->fullMedian,
                  peer.fullMedian, detect);
    }
  }
}

// Checks the measured figures against fixed limits and prints one line each; nothing here changes
// the exit code. Most checks use the 640x480 summary, the only size at which main runs the still
// sequences and marker-free frames. Without ours at that size nothing is printed.
void printBar(const std::vector<Summary>& all) {
  const Summary* ours = find(all, "ours", "640x480");
  const Summary* oursHd = find(all, "ours", "1280x720");
  if (!ours) return;
  std::printf("\n== where ours stands against the project's bar ==\n");
  // Prints a verdict that the caller has already worked out. Summary figures start as NaN and
  // comparisons with NaN are false, so a limit on a figure that was never measured shows as
  // missed.
  auto line = [](const std::string& what, const std::string& measured, bool met) {
    std::printf("  [%s] %-62s %s\n", met ? "met   " : "missed", what.c_str(), measured.c_str());
  };
  // One buffer for every line's figures. It can be reused because line prints it before the next
  // snprintf overwrites it.
  char text[200];
  auto isPeer = [](const Summary& s) { return s.name != "ours" && s.name != "ours-fresh"; };

  // Detection.
  for (const char* size : {"320x240", "640x480", "1280x720", "1920x1080"}) {
    const Summary* o = find(all, "ours", size);
    if (!o) continue;
    for (const Summary& peer : all) {
      // rfind with position 0 tests for a prefix, so this takes in each ArUco variant, including
      // the refined one whose name is chosen at run time.
      if (peer.size != size || peer.name.rfind("aruco", 0) != 0) continue;
      std::snprintf(text, sizeof text, "%.1f%% vs %.1f%%", o->detectionRate, peer.detectionRate);
      line(std::string("detection rate >= ") + peer.name + "'s at " + size, text,
           o->detectionRate >= peer.detectionRate);
    }
    // Only 640x480 and 1280x720 have frames of this set; the other sizes skip the line instead of
    // reporting 0 of 0.
    if (o->amongFrames > 0) {
      std::snprintf(text, sizeof text, "%d of %d found, %d elsewhere", o->amongFound, o->amongFrames, o->amongWrong);
      line(std::string("marker among clutter found at ") + size, text, o->amongFound == o->amongFrames);
    }
  }
  // Added up over all frame sizes for ours, without ours-fresh. The among-clutter frames belong in
  // the total because a marker reported elsewhere in them counts as a false positive too.
  int falsePositives = 0, clutterFrames = 0;
  for (const Summary& s : all)
    if (s.name == "ours") {
      falsePositives += s.falsePositives;
      clutterFrames += s.clutterFrames + s.amongFrames;
    }
  std::snprintf(text, sizeof text, "%d in %d frames", falsePositives, clutterFrames);
  line("no false positive in the clutter frames (cf >= 0.5)", text, falsePositives == 0);

  // Accuracy.
  double bestPeerAlign = 1e300;
  std::string bestPeer = "-";
  for (const Summary& peer : all)
    if (peer.size == "640x480" && isPeer(peer) && !std::isnan(peer.alignMedian) && peer.alignMedian < bestPeerAlign) {
      bestPeerAlign = peer.alignMedian;
      bestPeer = peer.name;
    }
  std::snprintf(text, sizeof text, "%.3f px vs %.3f px (%s)", ours->alignMedian, bestPeerAlign, bestPeer.c_str());
  line("corners through the pinhole vs raw frame <= every peer's (median)", text, ours->alignMedian <= bestPeerAlign);
  // Our pose fitted to ideal coordinates is the one compared here, because the peers' poses are
  // also computed from corners with the lens distortion taken out.
  for (const Summary& peer : all) {
    if (peer.size != "640x480" || peer.name.rfind("apriltag", 0) != 0) continue;
    std::snprintf(text, sizeof text, "%.2f mm vs %.2f mm", ours->positionIdealMedian, peer.positionMedian);
    line("position fitted to ideal (median) <= " + peer.name + "'s", text,
         ours->positionIdealMedian <= peer.positionMedian);
  }
  std::snprintf(text, sizeof text, "%+.3f%% (mean %+.3f%%; fitted to ideal %+.3f%%)", ours->rangeBiasMedian,
                ours->rangeBiasMean, ours->rangeBiasIdealMedian);
  // The median keeps its sign, so the limit is put on its absolute value: -0.2% is met and +0.35%
  // is missed.
  line("signed range bias (median) within +-0.3%", text, std::fabs(ours->rangeBiasMedian) <= 0.3);
  std::snprintf(text, sizeof text, "%.2f deg", ours->rotationTiltedNear);
  line("rotation error median <= 0.5 deg, tilt >= 20, out to 0.8 m", text, ours->rotationTiltedNear <= 0.5);
  std::snprintf(text, sizeof text, "%d of %d frames (worst %.1f deg, %d missed)", ours->stillFlips, ours->stillFrames,
                ours->stillWorstRotation, ours->stillMisses);
  line("no flip > 10 deg in any still sequence", text, ours->stillFlips == 0);
  std::snprintf(text, sizeof text, "%.3f mm", ours->jitterPosition);
  line("jitter 0.5 m / 30 deg / sigma 8, continued: position <= 0.3 mm", text, ours->jitterPosition <= 0.3);
  std::snprintf(text, sizeof text, "%.3f deg", ours->jitterRotation);
  line("jitter 0.5 m / 30 deg / sigma 8, continued: rotation <= 0.2 deg", text, ours->jitterRotation <= 0.2);

  // Speed.
  const double overCopy = ours->fullCleanMedian / ours->memcpyCleanMedian;
  std::snprintf(text, sizeof text, "%.2fx (%.3f vs %.3f ms)", overCopy, ours->fullCleanMedian, ours->memcpyCleanMedian);
  line("clean det+pose at 640x480 <= 2x a memcpy of the frame", text, overCopy <= 2.0);
  // oursHd may be null and is skipped then; ours was checked at the top.
  for (const Summary* o : {ours, oursHd}) {
    if (!o || std::isnan(o->amongWorstCost)) continue;
    std::snprintf(text, sizeof text, "%.2fx", o->amongWorstCost);
    line("slowest clutter frame <= 4x the clean median at " + o->size, text, o->amongWorstCost <= 4.0);
  }
  std::snprintf(text, sizeof text, "%.3f ms", ours->fullMedian);
  line("det+pose median <= 0.4 ms at 640x480", text, ours->fullMedian <= 0.4);
  if (oursHd) {
    std::snprintf(text, sizeof text, "%.3f ms", oursHd->fullMedian);
    line("det+pose median <= 1.0 ms at 1280x720", text, oursHd->fullMedian <= 1.0);
  }
  // 1e300 means that no AprilTag time was seen, and the line after the loop is left out in that
  // case. std::min keeps its first argument when the second is NaN, so an unmeasured peer can't
  // replace a real time.
  double fastestAprilTag = 1e300;
  for (const Summary& peer : all) {
    if (peer.size != "640x480" || !isPeer(peer)) continue;
    if (peer.name.rfind("apriltag", 0) == 0) fastestAprilTag = std::min(fastestAprilTag, peer.fullMedian);
    if (peer.name.rfind("aruco", 0) != 0) continue;
    const double ratio = peer.fullMedian / ours->fullMedian;
    std::snprintf(text, sizeof text, "%.1fx", ratio);
    line(">= 5x faster than " + peer.name + " (det+pose median)", text, ratio >= 5);
  }
  if (fastestAprilTag < 1e300) {
    const double ratio = fastestAprilTag / ours->fullMedian;
    std::snprintf(text, sizeof text, "%.1fx", ratio);
    line(">= 4x faster than the faster tuned AprilTag (det+pose median)", text, ratio >= 4);
  }
  std::snprintf(text, sizeof text, "%.2fx", ours->noiseCost);
  line("sigma 8 costs <= 1.2x the clean time", text, ours->noiseCost <= 1.2);
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = parse(argc, argv);
  // Keeps OpenCV's own parallel loops out of the timings, which would otherwise depend on the
  // number of cores.
  cv::setNumThreads(1);
  try {
    const std::string cameraFile = settings.dataDir + "/Data/camera_para.dat";
    // The 640x480 camera serves the choice of the ArUco refinement and the lights; the main loop
    // loads its own for each size.
    const ARParam vga = loadCamera(cameraFile, 640, 480);
    std::map<MarkerKind, render::Image> markers;
    for (MarkerKind kind : {MarkerKind::ours, MarkerKind::aruco, MarkerKind::apriltag})
      markers[kind] = markerImage(kind, settings.dataDir);
    const std::string patternPath = settings.dataDir + "/Data/patt.quorvel";
    // Returns before any detector is built, so only the data folder, --clutter and --reps have an
    // effect on this path and neither CSV is written.
    if (settings.lightsOnly) {
      runLights(patternPath, markers, vga, settings.clutterFrames, settings.repetitions);
      return 0;
    }

    auto wanted = [&](const std::string& name) {
      return settings.only.empty() ||
             std::find(settings.only.begin(), settings.only.end(), name) != settings.only.end();
    };
    std::vector<std::unique_ptr<Detector>> detectors;
    if (wanted("ours")) detectors.push_back(makeOurs(patternPath));
    if (wanted("aruco-default")) detectors.push_back(makeAruco(cv::aruco::CORNER_REFINE_NONE, "aruco-default"));
    if (wanted("aruco-refined")) {
      // Done only when asked for, since it renders and runs a sub-grid of its own before the main
      // grid starts.
      const Refinement refine = pickArucoRefinement(vga, markers[MarkerKind::aruco]);
      detectors.push_back(makeAruco(refine.method, refine.name));
    }
    if (wanted("apriltag")) detectors.push_back(makeAprilTag(0.0, "apriltag"));
    if (wanted("apriltag-sigma0.8")) detectors.push_back(makeAprilTag(0.8, "apriltag-sigma0.8"));
    // Names that match nothing are otherwise ignored; the run stops only when not one detector is
    // left.
    if (detectors.empty()) throw std::runtime_error("--only names no detector");

    GridShape shape;
    if (settings.quick) {
      shape.distances = {500, 1200};
      shape.tilts = {0, 40};
      shape.rolls = {0, 90};
      shape.offsets = {false};
      shape.noises = {0, 8};
    }

    std::map<std::string, DetectorRun> runs;
    // The map sorts its keys as text, which would put 1280x720 before 320x240. This list keeps the
    // order of registration for the reports.
    std::vector<std::string> order;
    for (const auto& [width, height] :
         {std::pair{320, 240}, std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
      const ARParam param = loadCamera(cameraFile, width, height);
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      for (auto& d : detectors) {
        // Repeated for each size because the camera parameters depend on it. The corner order is
        // learned from a detection at this size, so the camera goes first, and learning throws if
        // the marker isn't found.
        d->setCamera(param);
        learnCornerOrder(*d, markers[d->marker()], param);
        runs[d->name() + "@" + size] = DetectorRun{d->name(), size, {}};
        order.push_back(d->name() + "@" + size);
      }
      runGrid(detectors, runs, markers, param, shape, settings.repetitions);
      if (width == 640 || width == 1280)
        runAmongClutter(detectors, runs, markers, param, settings.quick, settings.repetitions);
      if (width == 640) {
        runStills(detectors, runs, markers, param, settings.quick ? 10 : settings.stillFrames);
        runClutter(detectors, runs, param, settings.quick ? 10 : settings.clutterFrames);
        // runStills has just created this run. It is listed here so that it is summarised as well,
        // right after the detectors of the same size.
        if (wanted("ours")) order.push_back("ours-fresh@" + size);
      }
    }

    std::vector<DetectorRun> ordered;
    std::vector<Summary> summaries;
    for (const std::string& key : order) {
      ordered.push_back(runs[key]);
      summaries.push_back(summarise(runs[key]));
    }
    std::printf(
        "Camera %s; marker %.0f mm; ArUco DICT_4X4_50 id %d, AprilTag tag36h11 id %d; "
        "peers' pose: corners undistorted with the camera's model, then solvePnP IPPE_SQUARE.\n",
        cameraFile.c_str(), markerWidthMm, benchMarkerId, benchMarkerId);
    printReport(ordered, summaries);
    printRatios(summaries);
    printBar(summaries);
    // Gets the camera and markers but none of the detectors above, so their state after the last
    // size plays no part. It runs before the CSV files are written: if it throws, the tables are
    // already printed but no CSV is produced.
    runLights(patternPath, markers, vga, settings.quick ? 10 : settings.clutterFrames, settings.repetitions);
    writeSummaryCsv(settings.csv, summaries);
    std::printf("\nsummary CSV: %s\n", settings.csv.c_str());
    if (!settings.framesCsv.empty()) {
      writeFramesCsv(settings.framesCsv, ordered);
      std::printf("frames CSV: %s\n", settings.framesCsv.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
