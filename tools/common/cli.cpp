/*
 * Splits a command line into named values and positional arguments, and converts the values to
 * numbers on request. The constructor keeps each option as text without knowing which names a tool
 * accepts. The getters go through has, which records every name asked for, so rejectUnused can
 * spot a misspelt option, but only once the tool has made all its queries. runTool wraps parsing
 * and the tool's body, and turns their exceptions into exit codes.
 */
#include "cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace quorvel::tools {

Args::Args(int argc, char** argv, const std::set<std::string>& flags) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A bare "--" is too short to name an option and "-x" lacks the prefix, so both end up as
    // positional arguments.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      positional_.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      // Only the first '=' splits, so "--out=a=b" stores "a=b" under "out".
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      if (flags.count(name)) throw UsageError("--" + name + " takes no value");
    } else if (!flags.count(name)) {
      if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
      // The next argument is taken whatever it looks like, which lets "--skew -0.5" work.
      value = argv[++i];
    }
    if (values_.count(name)) throw UsageError("--" + name + " given twice");
    values_[name] = value;
  }
}

bool Args::has(const std::string& name) const {
  // The name is noted even when the option is absent; used_ is mutable so that the const getters
  // can do this.
  used_.insert(name);
  return values_.count(name) != 0;
}

std::string Args::text(const std::string& name) const {
  if (!has(name)) throw UsageError("--" + name + " is required");
  return values_.at(name);
}

std::string Args::text(const std::string& name, const std::string& fallback) const {
  return has(name) ? values_.at(name) : fallback;
}

double Args::number(const std::string& name) const { return parseNumber("--" + name, text(name)); }

double Args::number(const std::string& name, double fallback) const {
  return has(name) ? parseNumber("--" + name, values_.at(name)) : fallback;
}

int Args::integer(const std::string& name, int fallback) const {
  if (!has(name)) return fallback;
  const double v = parseNumber("--" + name, values_.at(name));
  // The limit of 1e9 is tested before the cast, so the value fits an int.
  if (v != std::floor(v) || std::fabs(v) > 1e9) throw UsageError("--" + name + ": expected a whole number");
  return static_cast<int>(v);
}

std::vector<double> Args::numbers(const std::string& name, std::size_t count) const {
  const std::string all = text(name);
  std::vector<double> out;
  std::stringstream parts(all);
  std::string part;
  while (std::getline(parts, part, ',')) out.push_back(parseNumber("--" + name, part));
  // getline gives no empty last part for "1,2,", so the count alone would accept it as two
  // numbers; hence the look at the last character.
  if (out.size() != count || (!all.empty() && all.back() == ','))
    throw UsageError("--" + name + ": expected " + std::to_string(count) + " comma-separated numbers, got '" + all +
                     "'");
  return out;
}

void Args::rejectUnused() const {
  for (const auto& [name, value] : values_)
    if (!used_.count(name)) throw UsageError("unknown option --" + name);
}

double parseNumber(const std::string& what, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use: "12px" leaves end at 'p' and is refused. It
  // sets errno but does not clear it, hence the reset above.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    throw UsageError(what + ": expected a number, got '" + text + "'");
  return v;
}

std::pair<int, int> parseSize(const std::string& what, const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) throw UsageError(what + ": expected WIDTHxHEIGHT, got '" + text + "'");
  const double w = parseNumber(what, text.substr(0, x));
  const double h = parseNumber(what, text.substr(x + 1));
  if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > 16384 || h > 16384)
    throw UsageError(what + ": width and height must be whole numbers from 1 to 16384, got '" + text + "'");
  return {static_cast<int>(w), static_cast<int>(h)};
}

int runTool(const char* name, const char* usage, int argc, char** argv, const std::set<std::string>& flags,
            const std::function<void(Args&)>& body) {
  // Help is looked for before parsing, so it works even beside arguments that Args would refuse.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  try {
    Args args(argc, argv, flags);
    body(args);
    return 0;
  } catch (const UsageError& e) {
    // UsageError is itself a std::exception, so its handler has to come first or it would exit
    // with 1.
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name, e.what(), name);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace quorvel::tools
