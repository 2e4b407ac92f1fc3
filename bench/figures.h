// The figures printed after the benchmarks have run: each compares two
// measurements of the same run, and those with a goal say whether it holds.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace erkp::bench {

// Seconds per iteration of each benchmark that ran, by its name.
class Timings {
public:
    void record(const std::string& name, double seconds) { seconds_[name] = seconds; }
    bool has(const std::string& name) const { return seconds_.count(name) != 0; }
    std::optional<double> operator[](const std::string& name) const;

private:
    std::map<std::string, double> seconds_;
};

class Figures {
public:
    void section(std::string_view title);
    // A measurement with nothing to hold it to.
    void line(std::string_view label, std::string_view value);
    // A measurement and whether it meets its goal.
    void goal(std::string_view label, std::string_view value, std::string_view target, bool holds);
    // A figure that could not be measured: its benchmark was filtered out,
    // or the measurement failed.
    void missing(std::string_view label, std::string_view why);

    int goals() const { return goals_; }
    const std::vector<std::string>& missed() const { return missed_; }
    int unmeasured() const { return unmeasured_; }

private:
    std::string title_;
    int goals_ = 0;
    int unmeasured_ = 0;
    std::vector<std::string> missed_;
};

// Number formatting for the figures.
std::string fixed(double value, int decimals);
std::string duration(double seconds);
std::string bytes(double count);
std::string grouped(long long count);
std::string ratio(double value);

// The parts of the report, in the order they print.
void listFileFigures(const Timings& timings, Figures& figures);
void terminalFigures(const Timings& timings, Figures& figures);
void renderTimeFigures(Figures& figures);
void startUpFigures(const Timings& timings, Figures& figures);

}  // namespace erkp::bench
