// Order statistics over a run's frames.
#pragma once

#include <vector>

namespace bench {

// The value below which a fraction q of the samples lie (linear between ranks).
// NaN when there are no samples.
double quantile(std::vector<double> values, double q);
inline double median(const std::vector<double>& values) { return quantile(values, 0.5); }
double mean(const std::vector<double>& values);
double rms(const std::vector<double>& values);

}  // namespace bench
