/*
 * Reduces the per-frame records of each detector run to one summary of medians, percentiles and
 * rates, then prints comparison tables and writes CSV files. The set name of a frame decides which
 * figures it feeds: grid frames give speed and accuracy, clutter frames give false positives, and
 * the remaining still sequences give stability. printReport needs both the runs and their
 * summaries, since its breakdowns go back to the records and pair them by name and size. NaN
 * stands for a missing value, shown as a dash in the tables and as an empty cell in the CSV files.
 */
#include "report.h"

#include "stats.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

namespace bench {

namespace {

// A posed still frame whose rotation error is above this many degrees counts as a flip. The
// printed row label and the CSV header repeat the 10, so they must change with it.
constexpr double flipDeg = 10.0;
// A marker among clutter counts as found where it is when its corners are this
// close to the true ones; anywhere else it is a false positive.
constexpr double amongHitPx = 5.0;
// Must equal the set name in the records exactly, as it is the key looked up for the jitter
// figures.
const char* const jitterSet = "still 0.5 m 30deg";

// Spread of a still sequence: RMS distance from the mean position, and RMS
// angle from the mean rotation (the nearest rotation to the average matrix).
void jitter(const std::vector<const FrameRecord*>& frames, double& position, double& rotation) {
  // With fewer than two frames there is no spread, and both outputs keep the values the caller
  // gave them.
  if (frames.size() < 2) return;
  double mean[3] = {0, 0, 0};
  cv::Matx33d sum = cv::Matx33d::zeros();
  for (const FrameRecord* f : frames) {
    for (int i = 0; i < 3; ++i) mean[i] += f->estimate.t[i] / static_cast<double>(frames.size());
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) sum(r, c) += f->estimate.R[r][c];
  }
  cv::Matx33d u, vt;
  cv::Matx31d w;
  // The sum need not be divided by the frame count: a positive scale changes only the singular
  // values in w, not u and vt, whose product is the rotation wanted.
  cv::SVD::compute(sum, w, u, vt);
  cv::Matx33d average = u * vt;
  // A negative determinant means u * vt is a reflection. Negating the last column of u, which
  // belongs to the smallest singular value, gives the nearest proper rotation instead.
  if (cv::determinant(average) < 0) average = u * cv::Matx33d(1, 0, 0, 0, 1, 0, 0, 0, -1) * vt;
  double meanR[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) meanR[r][c] = average(r, c);
  std::vector<double> offsets, angles;
  for (const FrameRecord* f : frames) {
    const double d[3] = {f->estimate.t[0] - mean[0], f->estimate.t[1] - mean[1], f->estimate.t[2] - mean[2]};
    offsets.push_back(norm3(d));
    angles.push_back(rotationDistanceDeg(f->estimate.R, meanR));
  }
  position = rms(offsets);
  rotation = rms(angles);
}

// NaN becomes a dash, so a median with no samples behind it cannot be read as a measured zero.
// With two digits, 1.234 becomes 1.23.
std::string fmt(double v, int digits = 2) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Each half is formatted by itself, so one missing value still leaves the other readable, as in
// "1.23 / -".
std::string pair(double a, double b, int digits = 2) { return fmt(a, digits) + " / " + fmt(b, digits); }

}  // namespace

// Goes over the records twice, first for the noisiest grid level and then to sort each frame into
// the lists. The statistics are taken only after the second pass, when the lists are complete.
Summary summarise(const DetectorRun& run) {
  Summary s;
  s.name = run.name;
  s.size = run.size;
  std::vector<double> detect, full, convert, fullClean, fullNoisy, corner, dx, dy, position, range, rotation,
      tiltedNear, memcpyClean, align, positionIdeal, rangeIdeal, rotationIdeal, amongTimes;
  int found = 0, noisyFrames = 0, noisyFound = 0;
  double highestNoise = 0;
  // The highest level must be known before the main loop, which compares each grid frame with it.
  // Other sets are left out, so their noise cannot shift what counts as noisiest.
  for (const FrameRecord& r : run.records)
    if (r.set == "grid") highestNoise = std::max(highestNoise, r.spec.noise);
  // Holds pointers into run.records, which stay valid because the run is const here and outlives
  // this map.
  std::map<std::string, std::vector<const FrameRecord*>> still;

  for (const FrameRecord& r : run.records) {
    // A frame adds at most one false positive, however many markers were reported in it. The
    // continue keeps these frames out of the grid timings and rates.
    if (r.set == "clutter") {
      ++s.clutterFrames;
      s.falsePositives += r.found || r.otherMarkers > 0;
      continue;
    }
    // rfind with position 0 tests for a prefix only; the trailing space is part of it.
    if (r.set.rfind("among ", 0) == 0) {
      ++s.amongFrames;
      // The limit is exclusive: 4.9 px is a hit and 5.0 px is not. A NaN corner error also fails
      // the comparison.
      const bool there = r.found && r.cornerPx < amongHitPx;
      s.amongFound += there;
      // A frame can be both found and wrong, when the marker is in its place and another one is
      // reported as well. So amongFound and amongWrong may add up to more than amongFrames.
      const bool wrong = (r.found && !there) || r.otherMarkers > 0;
      s.amongWrong += wrong;
      s.falsePositives += wrong;
      amongTimes.push_back(r.convertMs + r.detectMs + r.poseMs);
      continue;
    }
    // Whatever is neither clutter nor grid is taken as a still sequence, so a new kind of set
    // needs its own branch above this one.
    if (r.set != "grid") {
      ++s.stillFrames;
      still[r.set].push_back(&r);
      if (r.posed) {
        // std::max with NaN as its first argument returns NaN, so the first posed frame has to
        // replace the value rather than be compared with it.
        s.stillWorstRotation =
            std::isnan(s.stillWorstRotation) ? r.rotationDeg : std::max(s.stillWorstRotation, r.rotationDeg);
        s.stillFlips += r.rotationDeg > flipDeg;
      } else {
        // A miss here means no pose: a frame whose marker was found but whose pose failed counts
        // too.
        ++s.stillMisses;
      }
      continue;
    }
    ++s.gridFrames;
    // Conversion is counted in the detection time as well as in the full time, so a detector that
    // needs another pixel format pays for it in both.
    detect.push_back(r.convertMs + r.detectMs);
    full.push_back(r.convertMs + r.detectMs + r.poseMs);
    convert.push_back(r.convertMs);
    if (r.spec.noise == 0) {
      fullClean.push_back(full.back());
      memcpyClean.push_back(r.memcpyMs);
    }
    // If every grid frame has zero noise, the highest level is 0 and each frame lands in both the
    // clean and the noisy list.
    if (r.spec.noise == highestNoise) {
      fullNoisy.push_back(full.back());
      ++noisyFrames;
      noisyFound += r.found;
    }
    // Counted before the test for found, so a frame that shows only a foreign id is still
    // included.
    s.wrongIds += r.otherMarkers > 0;
    // The lists narrow from here on: corner errors need a found marker, pose errors a posed one.
    // Misses therefore lower the detection rate but do not enter the error medians, and the two
    // have to be read together.
    if (!r.found) continue;
    ++found;
    corner.push_back(r.cornerPx);
    dx.push_back(r.cornerDx);
    dy.push_back(r.cornerDy);
    if (!r.posed) continue;
    position.push_back(r.positionMm);
    range.push_back(r.rangePct);
    rotation.push_back(r.rotationDeg);
    // These limits are repeated in a row label of the printed table, where 800 mm is written as
    // 0.8 m, and in a CSV column name.
    if (r.spec.tiltDeg >= 20 && r.spec.distance <= 800) tiltedNear.push_back(r.rotationDeg);
    align.push_back(r.alignPx);
    // NaN in the position marks a frame without this second fit; the one test guards all three
    // lists, which thus keep equal length.
    if (!std::isnan(r.positionIdealMm)) {
      positionIdeal.push_back(r.positionIdealMm);
      rangeIdeal.push_back(r.rangeIdealPct);
      rotationIdeal.push_back(r.rotationIdealDeg);
    }
  }
  // Set before the worst clutter cost further down, which divides by it.
  s.fullCleanMedian = median(fullClean);
  s.memcpyCleanMedian = median(memcpyClean);
  s.alignMedian = median(align);
  s.alignP90 = quantile(align, 0.9);
  s.positionIdealMedian = median(positionIdeal);
  s.positionIdealP90 = quantile(positionIdeal, 0.9);
  s.rangeBiasIdealMedian = median(rangeIdeal);
  s.rotationIdealMedian = median(rotationIdeal);
  // max_element on an empty list returns end(), which must not be dereferenced. A slowest frame of
  // 6 ms against a clean median of 2 ms gives 3.
  if (!amongTimes.empty())
    s.amongWorstCost = *std::max_element(amongTimes.begin(), amongTimes.end()) / s.fullCleanMedian;
  s.detectMedian = median(detect);
  s.detectP90 = quantile(detect, 0.9);
  s.fullMedian = median(full);
  s.fullP90 = quantile(full, 0.9);
  s.convertMedian = median(convert);
  s.noiseCost = median(fullNoisy) / median(fullClean);
  // Both rates are left untouched when there are no frames to divide by. 57 found out of 60 gives
  // 95.
  if (s.gridFrames) s.detectionRate = 100.0 * found / s.gridFrames;
  if (noisyFrames) s.detectionRateNoisy = 100.0 * noisyFound / noisyFrames;
  s.cornerMedian = median(corner);
  s.cornerP90 = quantile(corner, 0.9);
  s.cornerDx = mean(dx);
  s.cornerDy = mean(dy);
  s.positionMedian = median(position);
  s.positionP90 = quantile(position, 0.9);
  s.rangeBiasMedian = median(range);
  s.rangeBiasMean = mean(range);
  s.rotationMedian = median(rotation);
  s.rotationP90 = quantile(rotation, 0.9);
  s.rotationTiltedNear = median(tiltedNear);
  // Testing with count first avoids operator[] adding an empty entry for a set that was not run.
  if (still.count(jitterSet)) jitter(still[jitterSet], s.jitterPosition, s.jitterRotation);
  return s;
}

// Prints one table per frame size from the summaries, then the breakdowns by distance and tilt,
// the rates per size and the clutter kinds. The breakdowns that the summaries do not hold are
// counted again from the records.
void printReport(const std::vector<DetectorRun>& runs, const std::vector<Summary>& summaries) {
  std::set<std::string> sizes;
  for (const Summary& s : summaries) sizes.insert(s.size);
  // The list fixes the order from small to large; the string set would put 1280x720 first. A size
  // missing from this list gets no table, even when it has summaries.
  for (const std::string& size :
       {std::string("320x240"), std::string("640x480"), std::string("1280x720"), std::string("1920x1080")}) {
    if (!sizes.count(size)) continue;
    std::vector<const Summary*> cols;
    for (const Summary& s : summaries)
      if (s.size == size) cols.push_back(&s);
    // Only this size gets the long table; the others stop after the speed, rate and main position
    // rows.
    const bool full = size == "640x480";
    // cols cannot be empty, because the size came from the same summaries. The frame count of the
    // first column stands for all of them.
    std::printf("\n== %s, %d grid frames per detector, one thread ==\n", size.c_str(), cols[0]->gridFrames);
    std::printf("%-38s", "metric");
    for (const Summary* s : cols) std::printf(" %18s", s->name.c_str());
    std::printf("\n");
    // Prints the label and then one cell per detector, in the order of the heading. It captures
    // cols by reference, so it is valid only within this pass of the loop. The widths 38 and 18
    // must match the heading above.
    auto row = [&](const char* label, const std::function<std::string(const Summary&)>& cell) {
      std::printf("%-38s", label);
      for (const Summary* s : cols) std::printf(" %18s", cell(*s).c_str());
      std::printf("\n");
    };
    row("detect ms, median / p90", [](const Summary& s) { return pair(s.detectMedian, s.detectP90, 3); });
    row("detect+pose ms, median / p90", [](const Summary& s) { return pair(s.fullMedian, s.fullP90, 3); });
    row("  of which input conversion ms", [](const Summary& s) { return fmt(s.convertMedian, 3); });
    row("noisiest / clean time (det+pose)", [](const Summary& s) { return fmt(s.noiseCost, 2) + "x"; });
    row("detection rate %, all / noisiest",
        [](const Summary& s) { return pair(s.detectionRate, s.detectionRateNoisy, 1); });
    row("align px (pinhole vs raw), median / p90", [](const Summary& s) { return pair(s.alignMedian, s.alignP90, 2); });
    row("position error mm, median / p90", [](const Summary& s) { return pair(s.positionMedian, s.positionP90, 1); });
    row("  fitted to ideal: position mm med / p90",
        [](const Summary& s) { return pair(s.positionIdealMedian, s.positionIdealP90, 2); });
    // These rows appear as soon as one detector has such frames; a detector without any then shows
    // 0 / 0.
    if (sizes.size() && std::any_of(cols.begin(), cols.end(), [](const Summary* s) { return s->amongFrames > 0; })) {
      row("marker among clutter: found / frames",
          [](const Summary& s) { return std::to_string(s.amongFound) + " / " + std::to_string(s.amongFrames); });
      row("  found elsewhere (false positives)", [](const Summary& s) { return std::to_string(s.amongWrong); });
      row("  slowest clutter frame / clean median", [](const Summary& s) { return fmt(s.amongWorstCost, 2) + "x"; });
    }
    if (!full) continue;
    row("frames with another id", [](const Summary& s) { return std::to_string(s.wrongIds); });
    row("false positives / clutter frames",
        [](const Summary& s) { return std::to_string(s.falsePositives) + " / " + std::to_string(s.clutterFrames); });
    row("corner error px, median / p90", [](const Summary& s) { return pair(s.cornerMedian, s.cornerP90, 2); });
    row("corner offset px, mean dx / dy", [](const Summary& s) { return pair(s.cornerDx, s.cornerDy, 2); });
    row("range bias %, median / mean", [](const Summary& s) { return pair(s.rangeBiasMedian, s.rangeBiasMean, 2); });
    row("  fitted to ideal: range % / rot deg",
        [](const Summary& s) { return pair(s.rangeBiasIdealMedian, s.rotationIdealMedian, 2); });
    row("rotation error deg, median / p90", [](const Summary& s) { return pair(s.rotationMedian, s.rotationP90, 2); });
    row("clean det+pose ms / memcpy of the frame",
        [](const Summary& s) { return pair(s.fullCleanMedian, s.memcpyCleanMedian, 3); });
    row("rotation deg median, tilt>=20 d<=0.8m", [](const Summary& s) { return fmt(s.rotationTiltedNear, 2); });
    row("still: >10 deg off / missed / worst deg", [](const Summary& s) {
      return std::to_string(s.stillFlips) + " / " + std::to_string(s.stillMisses) + " / " +
             fmt(s.stillWorstRotation, 1);
    });
    row("jitter 0.5m 30deg s8: pos mm / rot deg",
        [](const Summary& s) { return pair(s.jitterPosition, s.jitterRotation, 3); });
  }

  // Detection rate by distance, and rotation error by tilt, from the grid.
  std::printf("\n== 640x480 grid by distance: detection %% / median rotation error deg ==\n%-10s", "distance");
  // Runs of this size without grid frames would only add empty columns, so they are left out.
  std::vector<const DetectorRun*> small;
  for (const DetectorRun& run : runs)
    if (run.size == "640x480" &&
        std::any_of(run.records.begin(), run.records.end(), [](const FrameRecord& r) { return r.set == "grid"; }))
      small.push_back(&run);
  for (const DetectorRun* run : small) std::printf(" %18s", run->name.c_str());
  std::printf("\n");
  // The sets sort the values and drop repeats. They come from the first run alone, so the rows fit
  // the other columns only if those runs used the same grid.
  std::set<double> distances, tilts;
  for (const FrameRecord& r : small.front()->records)
    if (r.set == "grid") {
      distances.insert(r.spec.distance);
      tilts.insert(r.spec.tiltDeg);
    }
  // Prints one row per key and one cell per detector: the detection rate over the grid frames with
  // that key, then the median rotation error of the posed ones.
  auto breakdown = [&](const char* unit, const std::set<double>& keys, bool byDistance) {
    for (double key : keys) {
      std::printf("%6.0f %-3s", byDistance ? key : key, unit);
      for (const DetectorRun* run : small) {
        int frames = 0, found = 0;
        std::vector<double> rot;
        for (const FrameRecord& r : run->records) {
          // Exact comparison of doubles works because the keys are copies of these same fields,
          // not computed values.
          if (r.set != "grid" || (byDistance ? r.spec.distance : r.spec.tiltDeg) != key) continue;
          ++frames;
          found += r.found;
          if (r.posed) rot.push_back(r.rotationDeg);
        }
        // The max keeps a detector with no frames at this key from dividing by zero; it shows 0.0
        // and a dash. 9 found out of 12 shows 75.0.
        std::printf(" %18s", pair(100.0 * found / std::max(frames, 1), median(rot), 1).c_str());
      }
      std::printf("\n");
    }
  };
  breakdown("mm", distances, true);
  std::printf("%-10s\n", "tilt");
  breakdown("deg", tilts, false);

  // Detection rate per frame size, every detector side by side.
  std::vector<std::string> names;
  // Keeps the names in the order they first appear, so the columns follow the summaries and not
  // the alphabet.
  for (const Summary& s : summaries)
    if (s.gridFrames > 0 && std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  std::printf("\n== detection rate %% per frame size (grid) ==\n%-10s", "size");
  for (const std::string& name : names) std::printf(" %18s", name.c_str());
  std::printf("\n");
  for (const char* size : {"320x240", "640x480", "1280x720", "1920x1080"}) {
    if (!sizes.count(size)) continue;
    std::printf("%-10s", size);
    for (const std::string& name : names) {
      // The dash remains when this detector has no grid frames at this size.
      std::string cell = "-";
      for (const Summary& s : summaries)
        if (s.name == name && s.size == size && s.gridFrames > 0) cell = fmt(s.detectionRate, 1);
      std::printf(" %18s", cell.c_str());
    }
    std::printf("\n");
  }

  // The marker among clutter, kind by kind: found where it is / frames, and the
  // median det+pose time over the clean grid median.
  for (const char* size : {"640x480", "1280x720"}) {
    // Pairs each run with its own summary, because the cells need the records of the one and the
    // clean median of the other. The pointers refer to the caller's vectors.
    std::vector<std::pair<const DetectorRun*, const Summary*>> cols;
    for (const DetectorRun& run : runs)
      for (const Summary& s : summaries)
        if (run.size == size && s.size == size && s.name == run.name && s.amongFrames > 0) cols.push_back({&run, &s});
    if (cols.empty()) continue;
    std::printf("\n== %s, marker among clutter: found / frames, time over clean ==\n%-16s", size, "clutter");
    for (const auto& col : cols) std::printf(" %18s", col.first->name.c_str());
    std::printf("\n");
    // The kinds come from the first column's records, in the order they were run, and set the rows
    // for every detector.
    std::vector<std::string> kinds;
    for (const FrameRecord& r : cols.front().first->records)
      if (r.set.rfind("among ", 0) == 0 && std::find(kinds.begin(), kinds.end(), r.set) == kinds.end())
        kinds.push_back(r.set);
    for (const std::string& kind : kinds) {
      // Drops the six characters of the "among " prefix.
      std::printf("%-16s", kind.substr(6).c_str());
      for (const auto& [run, summary] : cols) {
        int frames = 0, found = 0;
        std::vector<double> times;
        for (const FrameRecord& r : run->records) {
          if (r.set != kind) continue;
          ++frames;
          // Same test as in summarise, so this table and the per-size table agree on what a hit
          // is.
          found += r.found && r.cornerPx < amongHitPx;
          times.push_back(r.convertMs + r.detectMs + r.poseMs);
        }
        // A median of 4.2 ms over a clean grid median of 2.0 ms prints as 2.1x.
        std::printf(" %18s", (std::to_string(found) + "/" + std::to_string(frames) + " " +
                              fmt(median(times) / summary->fullCleanMedian, 1) + "x")
                                 .c_str());
      }
      std::printf("\n");
    }
  }
}

// Writes one row per summary. The header and the chain of values below are tied only by their
// order, so a new column must go in the same place in both.
void writeSummaryCsv(const std::string& path, const std::vector<Summary>& summaries) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error(path + ": cannot write");
  out << "size,detector,grid_frames,detect_ms_median,detect_ms_p90,detect_pose_ms_median,detect_pose_ms_p90,"
         "convert_ms_median,noisy_over_clean_time,detection_rate_pct,detection_rate_noisy_pct,frames_with_other_id,"
         "clutter_frames,false_positives,corner_px_median,corner_px_p90,corner_dx_mean,corner_dy_mean,"
         "position_mm_median,position_mm_p90,range_bias_pct_median,range_bias_pct_mean,rotation_deg_median,"
         "rotation_deg_p90,rotation_deg_median_tilt20_to_800mm,still_frames,still_frames_over_10deg,still_missed,"
         "still_worst_rotation_deg,jitter_position_mm,jitter_rotation_deg,clean_detect_pose_ms_median,clean_memcpy_ms_"
         "median,"
         "align_px_median,align_px_p90,ideal_position_mm_median,ideal_position_mm_p90,ideal_range_bias_pct_median,"
         "ideal_rotation_deg_median,among_frames,among_found,among_wrong,among_worst_over_clean\n";
  // An empty cell instead of the table's dash keeps the column numeric for programs that read the
  // file.
  auto num = [](double v) { return std::isnan(v) ? std::string() : fmt(v, 6); };
  for (const Summary& s : summaries)
    out << s.size << ',' << s.name << ',' << s.gridFrames << ',' << num(s.detectMedian) << ',' << num(s.detectP90)
        << ',' << num(s.fullMedian) << ',' << num(s.fullP90) << ',' << num(s.convertMedian) << ',' << num(s.noiseCost)
        << ',' << num(s.detectionRate) << ',' << num(s.detectionRateNoisy) << ',' << s.wrongIds << ','
        << s.clutterFrames << ',' << s.falsePositives << ',' << num(s.cornerMedian) << ',' << num(s.cornerP90) << ','
        << num(s.cornerDx) << ',' << num(s.cornerDy) << ',' << num(s.positionMedian) << ',' << num(s.positionP90) << ','
        << num(s.rangeBiasMedian) << ',' << num(s.rangeBiasMean) << ',' << num(s.rotationMedian) << ','
        << num(s.rotationP90) << ',' << num(s.rotationTiltedNear) << ',' << s.stillFrames << ',' << s.stillFlips << ','
        << s.stillMisses << ',' << num(s.stillWorstRotation) << ',' << num(s.jitterPosition) << ','
        << num(s.jitterRotation) << ',' << num(s.fullCleanMedian) << ',' << num(s.memcpyCleanMedian) << ','
        << num(s.alignMedian) << ',' << num(s.alignP90) << ',' << num(s.positionIdealMedian) << ','
        << num(s.positionIdealP90) << ',' << num(s.rangeBiasIdealMedian) << ',' << num(s.rotationIdealMedian) << ','
        << s.amongFrames << ',' << s.amongFound << ',' << s.amongWrong << ',' << num(s.amongWorstCost) << '\n';
}

// Writes one row per frame of each run, unsummarised. Names and set labels go out unquoted, so a
// comma in one of them would shift the columns after it.
void writeFramesCsv(const std::string& path, const std::vector<DetectorRun>& runs) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error(path + ": cannot write");
  out << "size,detector,set,distance_mm,tilt_deg,roll_deg,off_centre,noise,convert_ms,detect_ms,pose_ms,found,"
         "other_ids,corner_px,position_mm,range_pct,rotation_deg,align_px,ideal_position_mm,memcpy_ms\n";
  // Four decimals here against six in the summary; the frame settings such as distance and tilt
  // bypass this and use the stream's default format.
  auto num = [](double v) { return std::isnan(v) ? std::string() : fmt(v, 4); };
  for (const DetectorRun& run : runs)
    for (const FrameRecord& r : run.records)
      out << run.size << ',' << run.name << ',' << r.set << ',' << r.spec.distance << ',' << r.spec.tiltDeg << ','
          << r.spec.rollDeg << ',' << r.spec.offCentre << ',' << r.spec.noise << ',' << num(r.convertMs) << ','
          << num(r.detectMs) << ',' << num(r.poseMs) << ',' << r.found << ',' << r.otherMarkers << ','
          << num(r.cornerPx) << ',' << num(r.positionMm) << ',' << num(r.rangePct) << ',' << num(r.rotationDeg) << ','
          << num(r.alignPx) << ',' << num(r.positionIdealMm) << ',' << num(r.memcpyMs) << '\n';
}

}  // namespace bench
