// The typical run of terminal_bench.cpp, for the benchmarks that draw its
// frames again.
#pragma once

#include <string>
#include <vector>

#include "platform/text_mode.h"

namespace erkp::bench {

// A frame as the program presented it, and the step of the run it belongs to.
struct ShownFrame {
    platform::TextBuffer cells;
    platform::TextCursor cursor;
    std::string step;
};

// Every frame of the run, in order; none when it did not end at the
// launcher with every key read.
const std::vector<ShownFrame>& typicalRunFrames();

}  // namespace erkp::bench
