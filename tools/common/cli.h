// The small command line every tool shares: "--name value", "--name=value",
// bare flags, positional arguments, --help, and one way of failing.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::tools {

// Bad command line: reported with a pointer to --help and exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // flags: the options that take no value. Every other option needs one.
  Args(int argc, char** argv, const std::set<std::string>& flags);

  bool has(const std::string& name) const;
  std::string text(const std::string& name) const;
  std::string text(const std::string& name, const std::string& fallback) const;
  double number(const std::string& name) const;
  double number(const std::string& name, double fallback) const;
  int integer(const std::string& name, int fallback) const;
  // A comma-separated list of exactly `count` numbers, e.g. "--dist 320,240,20,1".
  std::vector<double> numbers(const std::string& name, std::size_t count) const;
  const std::vector<std::string>& positional() const { return positional_; }

  // Names an option that was given but that no getter asked for.
  void rejectUnused() const;

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  mutable std::set<std::string> used_;
};

double parseNumber(const std::string& what, const std::string& text);
std::pair<int, int> parseSize(const std::string& what, const std::string& text);

// Runs a tool's body: prints usage for --help, turns exceptions into one line
// on standard error, and returns the process exit code (0, 1 failure, 2 usage).
int runTool(const char* name, const char* usage, int argc, char** argv, const std::set<std::string>& flags,
            const std::function<void(Args&)>& body);

}  // namespace quorvel::tools
