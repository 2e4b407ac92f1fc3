// ncurses drawing frames to /dev/null, for the render-time benchmark to set
// beside the renderer (where ncurses was found at the build).
#pragma once

#include <cstdio>

#include "platform/text_mode.h"

struct screen;

namespace erkp::bench {

class CursesTiming {
public:
    // A screen of 80 by 25, whatever the terminal description says.
    CursesTiming();
    ~CursesTiming();
    CursesTiming(const CursesTiming&) = delete;
    CursesTiming& operator=(const CursesTiming&) = delete;
    bool ready() const { return screen_ != nullptr; }

    // How long refresh() takes to draw these cells over those of `from`, or
    // over a screen it has cleared.
    double refreshSeconds(const platform::TextBuffer* from, const platform::TextCursor& fromCursor,
                          const platform::TextBuffer& to, const platform::TextCursor& toCursor);

private:
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    struct screen* screen_ = nullptr;
};

}  // namespace erkp::bench
