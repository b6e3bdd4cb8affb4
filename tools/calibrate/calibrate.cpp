#include "calibrate.h"

#include "board/board.h"
#include "closed_form.h"
#include "find_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

namespace quorvel::calib {

namespace {

// A photo whose error is this many times the median (and above the floor in pixels)
// is taken out: it disagrees with the rest (a bent board, motion blur, a wrong match).
constexpr double dropRatio = 5.0, dropFloor = 0.5;
// Photos this far off are kept but named.
constexpr double warnRatio = 2.0, warnFloor = 0.3;
// Markers whose corners miss by this much are taken out of their photo.
constexpr double markerRatio = 6.0, markerFloor = 1.0;
// Above this overall error the corners do not fit one camera.
constexpr double refuseRms = 1.0;
// Views with less tilt than this say nothing about the focal length.
constexpr double usefulTiltDeg = 10.0;
// The focal length rests on the tilted views; with fewer than this many tilted
// by the advised 20 degrees or more, one bad corner in them moves it freely.
constexpr double advisedTiltDeg = 20.0;
constexpr int fewestTilted = 3;
// Above this overall error (below the refusal) the tracker's poses inherit a
// visible share of it.
constexpr double warnRms = 0.5;
// Uncertainties (one standard deviation) above which the result is refused, or named.
constexpr double refuseFocalShare = 0.01, warnFocalShare = 0.003;
constexpr double refuseCentrePx = 8.0, warnCentrePx = 2.0;
constexpr int recommendedPhotos = 8;
// Photos whose own focal length is pinned down to this share are compared; those
// off the majority's by more than the window (or 5 of their deviations) are left out.
// How far off the camera may see a ray (one deviation of the photos' spread, median
// over the frame). Its median error is about as large, so above the warning the
// tracker's picture is likely more than 0.5 px off; above the refusal, 1 px.
constexpr double warnProjectionPx = 0.4, refuseProjectionPx = 1.0;
// The window narrows as the set is cleaned; 2 % is well above the spread of one
// zoom's photos (a few tenths of a percent) and below a change that matters.
constexpr double zoomSayDeviation = 0.005;
constexpr double zoomWindows[] = {0.10, 0.05, 0.02};

// The three values are always passed as doubles, so fmt may hold at most three conversions, all
// floating ones such as %.2f; values it does not use are ignored. Text beyond 255 characters is
// cut off.
std::string format(const char* fmt, double a = 0, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  return text;
}

// The index runs row by row, so division gives the row and the remainder the column. With 6
// columns, markers 0, 1, 6 and 7 cover rows 0 and 1 and columns 0 and 1 and pass, while 0, 1, 2
// and 3 lie in one row and fail.
bool spread(const std::vector<FoundMarker>& markers) {
  std::set<int> rowsSeen, columnsSeen;
  for (const FoundMarker& m : markers) {
    rowsSeen.insert(m.index / board::columns);
    columnsSeen.insert(m.index % board::columns);
  }
  return static_cast<int>(markers.size()) >= minimumMarkers && rowsSeen.size() >= 2 && columnsSeen.size() >= 2;
}

// Takes a copy because it sorts: callers go on using their list by photo position. An even count
// averages the middle two, so 0.2, 0.3, 0.5 and 2.0 give 0.4.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Both outputs are overwritten, so the caller need not initialise them; a photo without corners
// gives 0 for both.
void photoErrors(const Camera& camera, const Pose& pose, const PhotoCorners& corners, double& rms, double& max) {
  const std::vector<double> e = cornerErrors(camera, pose, corners);
  double sum = 0;
  max = 0;
  for (double x : e) {
    sum += x * x;
    max = std::max(max, x);
  }
  rms = e.empty() ? 0 : std::sqrt(sum / e.size());
}

// Removes whole markers whose corners miss by far more than the rest; true when any went.
bool dropStrayMarkers(std::vector<PhotoCorners>& corners, const Refined& fit) {
  // A true result means the fit no longer belongs to the corners, so the caller has to refine
  // again. fit.poses must match corners entry by entry.
  bool any = false;
  // With an overall rms of 0.1 px the ratio gives 0.6 and the floor of 1 px applies; with 0.4 px
  // the limit is 2.4 px.
  const double limit = std::max(markerFloor, markerRatio * fit.rms);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const std::vector<double> e = cornerErrors(fit.camera, fit.poses[i], corners[i]);
    // One corner over the limit condemns its marker, and all corners of that marker go with it.
    std::set<int> stray;
    for (std::size_t k = 0; k < e.size(); ++k)
      if (e[k] > limit) stray.insert(corners[i][k].marker);
    if (stray.empty()) continue;
    PhotoCorners kept;
    for (const Corner& k : corners[i])
      if (!stray.count(k.marker)) kept.push_back(k);
    // A photo that would keep fewer than 16 corners (4 markers of 4) is left as it was, strays
    // included, and does not count as a change.
    if (kept.size() >= static_cast<std::size_t>(4 * minimumMarkers)) {
      corners[i] = kept;
      any = true;
    }
  }
  return any;
}

// One photo's own say on the focal length: the factor on the common camera's
// focal lengths that fits its corners best with only its pose free, and one
// standard deviation of it. A face-on photo has little say (its distance takes
// up any factor), so its deviation is large.
struct FocalSay {
  double factor = 1, deviation = std::numeric_limits<double>::infinity();
};

FocalSay focalOfPhoto(const PhotoCorners& corners, const Camera& camera, const Pose& start) {
  auto cost = [&](double z) {
    Camera k = camera;
    k.fx *= z;
    k.fy *= z;
    Pose guess = start;
    for (double& t : guess.t) t *= z;  // the same picture size at the longer focal length
    const Refined r = refine({corners}, k, {guess}, true);
    return r.rms * r.rms * static_cast<double>(corners.size());
  };
  // A coarse look from half to twice the focal length, then a golden-section search.
  constexpr int coarse = 12;
  const double lo = std::log(0.5), hi = std::log(2.0);
  double bestZ = 1, bestCost = cost(1.0);
  for (int i = 0; i <= coarse; ++i) {
    const double z = std::exp(lo + (hi - lo) * i / coarse), c = cost(z);
    if (c < bestCost) bestCost = c, bestZ = z;
  }
  const double step = (hi - lo) / coarse;
  double a = std::log(bestZ) - step, b = std::log(bestZ) + step;
  const double golden = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = b - golden * (b - a), x2 = a + golden * (b - a);
  double c1 = cost(std::exp(x1)), c2 = cost(std::exp(x2));
  for (int i = 0; i < 20; ++i) {  // the bracket shrinks to 1e-5 of the factor
    if (c1 < c2) {
      b = x2, x2 = x1, c2 = c1;
      x1 = b - golden * (b - a);
      c1 = cost(std::exp(x1));
    } else {
      a = x1, x1 = x2, c1 = c2;
      x2 = a + golden * (b - a);
      c2 = cost(std::exp(x2));
    }
  }
  FocalSay say;
  say.factor = std::exp(0.5 * (a + b));
  const double h = 0.002 * say.factor;
  const double c0 = cost(say.factor), up = cost(say.factor + h), down = cost(say.factor - h);
  const double curvature = (up + down - 2 * c0) / (2 * h * h);
  const double dof = 2.0 * corners.size() - 7;
  if (curvature > 0 && dof > 0) say.deviation = std::sqrt(c0 / dof / curvature);
  return say;
}

// The spread of the estimate over the fits that each leave one photo out (the
// jackknife). The curvature's deviations assume independent corners, but a
// photo's corners share its blur, its lighting and its board's bend, so they
// understate; the photos' own spread does not. Each value's deviation is the
// larger of the two, and the same spread of where the camera sees each ray says
// how far off the frame may be.
void leaveOneOut(Calibration& out, const Refined& fit) {
  const std::size_t n = out.corners.size();
  if (n < 3) return;
  std::vector<Camera> cameras;
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<PhotoCorners> corners = out.corners;
    std::vector<Pose> poses = fit.poses;
    corners.erase(corners.begin() + j);
    poses.erase(poses.begin() + j);
    cameras.push_back(refine(corners, fit.camera, poses).camera);
  }
  const double share = (n - 1.0) / n;
  for (int v = 0; v < cameraValueCount; ++v) {
    double mean = 0, sum = 0;
    for (const Camera& c : cameras) mean += getCamera(c, v) / n;
    for (const Camera& c : cameras) sum += (getCamera(c, v) - mean) * (getCamera(c, v) - mean);
    out.jackknife[v] = std::sqrt(share * sum);
    out.deviation[v] = std::max(out.deviation[v], out.jackknife[v]);
  }
  constexpr int steps = 10;
  std::vector<double> spread;
  const Camera& c = fit.camera;
  for (int gy = 0; gy <= steps; ++gy)
    for (int gx = 0; gx <= steps; ++gx) {
      // The ray the estimate sees at this place of the frame, through every other fit.
      const double u = out.width * (0.02 + 0.96 * gx / steps), v = out.height * (0.02 + 0.96 * gy / steps);
      const double x = (u - c.cx) / c.fx, y = (v - c.cy) / c.fy;
      std::vector<Point2> seen;
      double mx = 0, my = 0;
      for (const Camera& k : cameras) {
        seen.push_back(idealToObserved(k, k.fx * x + k.cx, k.fy * y + k.cy));
        mx += seen.back().x / n;
        my += seen.back().y / n;
      }
      double sum = 0;
      for (const Point2& p : seen) sum += (p.x - mx) * (p.x - mx) + (p.y - my) * (p.y - my);
      spread.push_back(std::sqrt(share * sum));
    }
  out.projectionDeviation = median(spread);
}

}  // namespace

// The refusal is not looked at here, so a caller has to check it before using the result.
ARParam Calibration::param(bool scaleForWholeFrame) const {
  const Camera chosen = scaleForWholeFrame ? withTrackerScale(camera, width, height) : withUnitScale(camera);
  return toParam(chosen, width, height);
}

Calibration calibrate(const PhotoSet& set) {
  Calibration out;
  BoardFinder finder;
  auto refuse = [&](const std::string& why) {
    out.refusal = why;
    return out;
  };
  if (set.names.empty()) return refuse("no photos were given");

  // First look: the sides fitted in the photos as they are.
  std::vector<std::size_t> used;
  std::string firstName;
  for (std::size_t i = 0; i < set.names.size(); ++i) {
    PhotoResult result;
    result.name = set.names[i];
    Frame frame;
    try {
      frame = set.load(i);
      // An image without pixels is one more unreadable photo, never the frame size
      // the others are held to.
      if (frame.width <= 0 || frame.height <= 0 ||
          frame.bgra.size() != static_cast<std::size_t>(frame.width) * frame.height * 4)
        throw std::runtime_error(set.names[i] + ": image has no pixels");
    } catch (const std::exception& e) {
      result.note = std::string("unreadable: ") + e.what();
      out.warnings.push_back(set.names[i] + " is " + result.note);
      out.photos.push_back(result);
      continue;
    }
    if (out.width == 0) {
      out.width = frame.width;
      out.height = frame.height;
      firstName = set.names[i];
    } else if (frame.width != out.width || frame.height != out.height) {
      return refuse(set.names[i] + " is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                    " but " + firstName + " is " + std::to_string(out.width) + " x " + std::to_string(out.height) +
                    ": take every photo at the one frame size the tracker will use");
    }
    std::vector<int> broken;
    const std::vector<FoundMarker> markers =
        finder.find(frame.bgra.data(), frame.width, frame.height, nullptr, &broken);
    result.markers = static_cast<int>(markers.size());
    result.broken = static_cast<int>(broken.size());
    if (spread(markers)) {
      used.push_back(i);
      out.corners.push_back(boardCorners(markers));
    } else {
      result.note = markers.empty()
                        ? "board not found"
                        : "too little of the board found (" + std::to_string(markers.size()) + " markers; at least " +
                              std::to_string(minimumMarkers) + " across two rows and two columns are needed)";
    }
    out.photos.push_back(result);
  }
  if (static_cast<int>(used.size()) < minimumPhotos)
    return refuse("the board was found in " + std::to_string(used.size()) + " photo" + (used.size() == 1 ? "" : "s") +
                  "; at least " + std::to_string(minimumPhotos) +
                  " are needed, and 10 to 20 from different angles are recommended");

  // The closed-form start, made again whenever photos are left out: a set that mixes
  // two zooms can pull the first estimate far off.
  Refined fit;
  std::string startFailure;
  auto start = [&]() {
    std::vector<Homography> homographies;
    for (const PhotoCorners& c : out.corners) {
      const auto H = fitHomography(c);
      if (!H) {
        startFailure = "the board's corners in a photo do not determine its plane";
        return false;
      }
      homographies.push_back(*H);
    }
    const auto pinhole = pinholeFromHomographies(homographies, out.width, out.height);
    if (!pinhole) {
      startFailure =
          "the photos do not fix the focal length: they show the board (nearly) face-on or all from one "
          "side; tilt it 20 to 45 degrees toward different sides of the frame";
      return false;
    }
    Camera camera = *pinhole;
    std::vector<Pose> poses;
    for (const Homography& H : homographies) poses.push_back(poseFromHomography(camera, H));
    camera.f = lensFactorByLeastSquares(camera, poses, out.corners);
    if (!std::isfinite(camera.f) || std::fabs(camera.f) > 1e4) camera.f = 0;
    fit = refine(out.corners, camera, poses);
    if (dropStrayMarkers(out.corners, fit)) fit = refine(out.corners, fit.camera, fit.poses);
    return true;
  };
  if (!start()) return refuse(startFailure);

  // Photos taken at another zoom: each tilted photo says on its own which focal
  // length fits it, and they must agree. A clear majority keeps its photos and the
  // rest are left out by name; without one there is no telling which zoom is meant.
  // The first window is wide, for an estimate the mix has pulled off; the narrower
  // ones, on the set cleaned so far, catch smaller changes.
  std::size_t zoomedOut = 0;
  std::vector<std::string> zoomedNames;
  std::size_t level = 0;
  std::vector<FocalSay> says;
  std::vector<std::size_t> judged;
  for (int round = 0; round < 8; ++round) {
    const double window = zoomWindows[level];
    // Asked again only after a new estimate; a narrower window alone needs no new answers.
    if (says.size() != used.size()) {
      says.assign(used.size(), FocalSay{});
      judged.clear();
      for (std::size_t j = 0; j < used.size(); ++j) {
        says[j] = focalOfPhoto(out.corners[j], fit.camera, fit.poses[j]);
        if (says[j].deviation <= zoomSayDeviation) judged.push_back(j);
      }
    }
    auto near = [&](std::size_t j, double centre) {
      return std::fabs(std::log(says[j].factor / centre)) <= std::max(window, 5 * says[j].deviation);
    };
    std::size_t bestCount = 0;
    double centre = 1;
    for (std::size_t c : judged) {
      std::size_t n = 0;
      for (std::size_t j : judged) n += near(j, says[c].factor);
      if (n > bestCount) bestCount = n, centre = says[c].factor;
    }
    std::vector<std::size_t> odd;
    for (std::size_t j : judged)
      if (!near(j, centre)) odd.push_back(j);
    if (odd.empty()) {
      if (++level == std::size(zoomWindows)) break;
      continue;
    }
    auto percent = [&](std::size_t j) { return 100 * (says[j].factor / centre - 1); };
    if (bestCount < 2 * (zoomedOut + odd.size()) || static_cast<int>(used.size() - odd.size()) < minimumPhotos) {
      // Named all together: with no majority, none of them is "left out".
      out.warnings.resize(out.warnings.size() - zoomedNames.size());
      for (std::size_t j : odd) zoomedNames.push_back(set.names[used[j]]);
      // Photos too face-on to be judged are named too when they clearly lean the same way.
      for (std::size_t j = 0; j < used.size(); ++j) {
        const double off = std::fabs(std::log(says[j].factor / centre));
        if (says[j].deviation > zoomSayDeviation && off > window && off > 3 * says[j].deviation)
          zoomedNames.push_back(set.names[used[j]]);
      }
      std::string names;
      for (const std::string& n : zoomedNames) names += (names.empty() ? "" : ", ") + n;
      return refuse(format("the photos disagree on the focal length, as if the zoom changed between them: ") + names +
                    format(" (%.0f photos) fit one %+.0f %% off the other %.0f; take every photo at one zoom, "
                           "with autofocus and zoom left alone",
                           static_cast<double>(zoomedNames.size()), percent(odd.front()),
                           static_cast<double>(bestCount)));
    }
    zoomedOut += odd.size();
    for (std::size_t k = odd.size(); k-- > 0;) {
      const std::size_t j = odd[k];
      out.photos[used[j]].note =
          format("left out: its focal length comes out %+.1f %% off the others' (taken at another zoom?)", percent(j));
      out.warnings.push_back(set.names[used[j]] + " " + out.photos[used[j]].note);
      zoomedNames.push_back(set.names[used[j]]);
      used.erase(used.begin() + j);
      out.corners.erase(out.corners.begin() + j);
    }
    if (!start()) return refuse(startFailure);
    says.clear();
  }

  // Photos that disagree with the rest are taken out before the second look.
  auto dropDisagreeing = [&]() {
    std::vector<double> rms(used.size());
    for (std::size_t j = 0; j < used.size(); ++j) {
      double max;
      photoErrors(fit.camera, fit.poses[j], out.corners[j], rms[j], max);
    }
    const double limit = std::max(dropFloor, dropRatio * median(rms));
    bool any = false;
    for (std::size_t j = used.size(); j-- > 0;) {
      if (rms[j] <= limit || static_cast<int>(used.size()) <= minimumPhotos) continue;
      out.photos[used[j]].note =
          format("left out: its corners miss by %.2f px (rms), far more than the others'", rms[j]);
      out.warnings.push_back(set.names[used[j]] + " " + out.photos[used[j]].note);
      used.erase(used.begin() + j);
      out.corners.erase(out.corners.begin() + j);
      fit.poses.erase(fit.poses.begin() + j);
      any = true;
    }
    if (any) fit = refine(out.corners, fit.camera, fit.poses);
  };
  dropDisagreeing();

  // Second look: the sides fitted through the estimated lens, where they are
  // straight, so the corners no longer carry the curvature of the first fit.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t j = 0; j < used.size(); ++j) {
      Frame frame = set.load(used[j]);
      std::vector<int> broken;
      const std::vector<FoundMarker> markers =
          finder.find(frame.bgra.data(), frame.width, frame.height, &fit.camera, &broken);
      if (spread(markers)) {
        out.corners[j] = boardCorners(markers);
        out.photos[used[j]].markers = static_cast<int>(markers.size());
        out.photos[used[j]].broken = static_cast<int>(broken.size());
      }
    }
    fit = refine(out.corners, fit.camera, fit.poses);
    if (dropStrayMarkers(out.corners, fit)) fit = refine(out.corners, fit.camera, fit.poses);
  }
  dropDisagreeing();

  out.camera = fit.camera;
  out.poses = fit.poses;
  out.deviation = fit.deviation;
  leaveOneOut(out, fit);
  out.rms = fit.rms;
  out.usedPhotos = used;

  std::vector<double> rmsList;
  double maxTilt = 0;
  int tilted = 0;
  for (std::size_t j = 0; j < used.size(); ++j) {
    PhotoResult& r = out.photos[used[j]];
    r.used = true;
    r.tiltDeg = tiltDegrees(fit.poses[j]);
    photoErrors(fit.camera, fit.poses[j], out.corners[j], r.rms, r.max);
    rmsList.push_back(r.rms);
    maxTilt = std::max(maxTilt, r.tiltDeg);
    tilted += r.tiltDeg >= advisedTiltDeg;
  }
  const double typical = median(rmsList);
  for (std::size_t j = 0; j < used.size(); ++j) {
    PhotoResult& r = out.photos[used[j]];
    if (r.broken > 0) {
      r.note = std::to_string(r.broken) + (r.broken == 1 ? " marker" : " markers") + " left out, border not clean";
      out.warnings.push_back(r.name + ": " + std::to_string(r.broken) +
                             (r.broken == 1 ? " marker was" : " markers were") +
                             " left out: " + (r.broken == 1 ? "its" : "their") +
                             " border is not a clean dark band with white around it along every side (is "
                             "something lying on the board, or glare on it?)");
    }
    if (r.rms > warnFloor && r.rms > warnRatio * typical) {
      r.note = format("disagrees with the others: %.2f px against a median of %.2f px", r.rms, typical);
      out.warnings.push_back(r.name + " " + r.note + " (was the board bent, blurred or moving?)");
    }
  }

  // Where in the frame the corners were seen: the lens model is only as good as
  // the frame's corners are covered.
  const char* cornerNames[4] = {"top left", "top right", "bottom left", "bottom right"};
  int cornerHits[4] = {0, 0, 0, 0};
  for (const PhotoCorners& c : out.corners)
    for (const Corner& k : c) {
      const int cx = k.ox < out.width / 4.0 ? 0 : k.ox >= out.width * 0.75 ? 1 : -1;
      const int cy = k.oy < out.height / 4.0 ? 0 : k.oy >= out.height * 0.75 ? 1 : -1;
      if (cx >= 0 && cy >= 0) ++cornerHits[cy * 2 + cx];
    }
  std::string uncovered;
  for (int q = 0; q < 4; ++q)
    if (cornerHits[q] == 0) uncovered += (uncovered.empty() ? "" : ", ") + std::string(cornerNames[q]);
  if (!uncovered.empty())
    out.warnings.push_back("no photo shows the board in the frame's outer quarter at the " + uncovered +
                           ": the lens model is extrapolated there; add photos with the board reaching into " +
                           "those corners");
  if (static_cast<int>(used.size()) < recommendedPhotos)
    out.warnings.push_back("only " + std::to_string(used.size()) + " photos show the board; 10 to 20 are recommended");

  const double fxShare = out.deviation[valueFx] / out.camera.fx, fyShare = out.deviation[valueFy] / out.camera.fy;
  const double centreDev = std::max(out.deviation[valueCx], out.deviation[valueCy]);

  if (maxTilt < usefulTiltDeg)
    return refuse(
        format("every photo shows the board (nearly) face-on (at most %.1f degrees of tilt), which "
               "leaves the focal length open; tilt it 20 to 45 degrees toward different sides",
               maxTilt));
  if (!(std::max(fxShare, fyShare) <= refuseFocalShare))
    return refuse(
        format("the photos leave the focal length uncertain by %.1f %%; add photos with the board "
               "tilted 20 to 45 degrees toward different sides",
               100 * std::max(fxShare, fyShare)));
  if (!(centreDev <= refuseCentrePx))
    return refuse(
        format("the photos leave the principal point uncertain by %.1f px; add photos tilted toward "
               "different sides and reaching into the frame's corners",
               centreDev));
  if (out.projectionDeviation > refuseProjectionPx)
    return refuse(
        format("the photos disagree on where the camera sees each ray by %.2f px (median over the frame, "
               "leaving out one photo at a time); add photos tilted 20 to 45 degrees toward different sides "
               "and reaching into the frame's corners",
               out.projectionDeviation));
  if (out.rms > refuseRms)
    return refuse(
        format("the corners do not fit one camera (%.2f px rms); is the board flat, sharp and still, "
               "and were all photos taken with the same camera, zoom and focus?",
               out.rms));
  if (out.camera.cx < out.width * 0.25 || out.camera.cx > out.width * 0.75 || out.camera.cy < out.height * 0.25 ||
      out.camera.cy > out.height * 0.75)
    return refuse(
        format("the principal point came out at (%.1f, %.1f), far from the frame's centre; the photos "
               "cannot be trusted",
               out.camera.cx, out.camera.cy));
  if (foldsInside(out.camera, out.width, out.height))
    return refuse(
        format("the lens distortion came out so strong (factor %.1f) that the model folds over inside "
               "the frame; the tracker could not undo it",
               out.camera.f));
  if (tilted < fewestTilted)
    out.warnings.push_back("only " + std::to_string(tilted) + " of " + std::to_string(used.size()) +
                           " photos tilt the board 20 degrees or more, and the focal length rests on them; " +
                           "add photos tilted 20 to 45 degrees toward different sides");
  if (out.rms > warnRms)
    out.warnings.push_back(
        format("the corners fit the camera to %.2f px rms, more than 0.5 px; the tracker's poses "
               "inherit that: take the photos again, sharp, with a flat board, at one zoom",
               out.rms));
  if (out.projectionDeviation > warnProjectionPx)
    out.warnings.push_back(
        format("the photos pin the camera down only to %.2f px over the frame (median, leaving out one photo "
               "at a time), so the tracker's picture may be more than 0.5 px off; add photos tilted 20 to 45 "
               "degrees toward different sides and reaching into the frame's corners",
               out.projectionDeviation));
  if (std::max(fxShare, fyShare) > warnFocalShare)
    out.warnings.push_back(format("the focal length is uncertain by %.2f %%; more tilted photos would pin it down",
                                  100 * std::max(fxShare, fyShare)));
  if (centreDev > warnCentrePx)
    out.warnings.push_back(
        format("the principal point is uncertain by %.1f px; more photos tilted toward "
               "different sides would pin it down",
               centreDev));
  return out;
}

}  // namespace quorvel::calib
