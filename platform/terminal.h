// The screen and keyboard of the machine.
#pragma once

#include <optional>
#include <string_view>

#include "platform/key.h"
#include "platform/text_mode.h"

namespace erkp::platform {

class Terminal {
public:
    virtual ~Terminal() = default;

    // Makes the visible screen show these cells and this cursor.  The first
    // call takes the screen over; until then plain() output goes where the
    // terminal's own cursor stands.
    virtual void present(const TextBuffer& cells, const TextCursor& cursor) = 0;

    // The lowest row written since the screen was last cleared, other than
    // by the clear itself (a scroll writes row 24), 0 when none; told before
    // each present().  A window with fewer rows than the screen shows the
    // rows down to it; one that shows every row has no use for it.
    virtual void setLowestWritten(int row) { static_cast<void>(row); }

    // Console text written as a teletype would, for messages shown before any
    // screen has been drawn (the program's cells are not on view yet).
    virtual void plain(std::string_view cp437Text) = 0;

    // The bell, character 7.
    virtual void bell() = 0;

    // The next key if one is waiting; never waits.
    virtual std::optional<Key> pollKey() = 0;

    // Blocks until a key arrives.
    virtual Key waitKey() = 0;

    // Throws away every key typed so far and not yet read.
    virtual void discardTypeahead() = 0;
};

}  // namespace erkp::platform
