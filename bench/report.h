// Turns the records of one run into the summary table, the ratios, where ours
// stands against the project's bar, and the CSV files.
#pragma once

#include "runner.h"

#include <map>
#include <string>
#include <vector>

namespace bench {

// Every record of one detector at one frame size.
struct DetectorRun {
  std::string name;
  std::string size;  // "640x480"
  std::vector<FrameRecord> records;
};

struct Summary {
  std::string name, size;
  int gridFrames = 0;
  double detectMedian = NAN, detectP90 = NAN;  // conversion + detection
  double fullMedian = NAN, fullP90 = NAN;      // conversion + detection + pose
  double convertMedian = NAN;
  double noiseCost = NAN;  // full median at the highest noise / at none
  double detectionRate = NAN, detectionRateNoisy = NAN;
  int wrongIds = 0;
  int clutterFrames = 0, falsePositives = 0;
  double cornerMedian = NAN, cornerP90 = NAN, cornerDx = NAN, cornerDy = NAN;
  double positionMedian = NAN, positionP90 = NAN;
  double rangeBiasMedian = NAN, rangeBiasMean = NAN;
  double rotationMedian = NAN, rotationP90 = NAN, rotationTiltedNear = NAN;
  int stillFrames = 0, stillFlips = 0, stillMisses = 0;
  double stillWorstRotation = NAN;
  double jitterPosition = NAN, jitterRotation = NAN;
  // Clean grid frames (no noise): det+pose and a memcpy of the grabbed frame.
  double fullCleanMedian = NAN, memcpyCleanMedian = NAN;
  double alignMedian = NAN, alignP90 = NAN;  // pinhole-projected corners against the raw frame, px
  double positionIdealMedian = NAN, positionIdealP90 = NAN, rangeBiasIdealMedian = NAN, rotationIdealMedian = NAN;
  // The marker among clutter: frames, found where it is, found elsewhere
  // (counted as false positives too), the slowest frame over the clean median.
  int amongFrames = 0, amongFound = 0, amongWrong = 0;
  double amongWorstCost = NAN;
};

Summary summarise(const DetectorRun& run);

void printReport(const std::vector<DetectorRun>& runs, const std::vector<Summary>& summaries);
void writeSummaryCsv(const std::string& path, const std::vector<Summary>& summaries);
void writeFramesCsv(const std::string& path, const std::vector<DetectorRun>& runs);

}  // namespace bench
