// The too-small notice's part in a terminal's life, the same on every host:
// after the window changes, the screen is drawn again where it has room;
// where it has none, the notice takes its place (or, when a frame is to be
// shown, the host waits for room with the notice up, dropping keys), and
// the screen comes back once the window has room.  Only drawing the screen
// takes the notice down.
#pragma once

namespace erkp::platform {

class SizeNotice {
public:
    enum class Step {
        DrawScreen,   // the window has room: draw the screen again
        WaitForRoom,  // show the notice and wait, dropping keys, until there is room
        ShowNotice,   // show the notice and go on
        KeepNotice    // the notice stands as it was drawn
    };

    // What follows a change of the window: whether it has room for the
    // screen, whether the caller may wait for room, and whether what the
    // notice showed may have been overwritten since it was drawn.
    Step afterChange(bool room, bool mayWaitForRoom, bool noticeSpoilt) const {
        if (room) return Step::DrawScreen;
        if (mayWaitForRoom) return Step::WaitForRoom;
        return shown_ && !noticeSpoilt ? Step::KeepNotice : Step::ShowNotice;
    }

    // Whether the notice stands in place of the screen: keys typed at it are dropped.
    bool shown() const { return shown_; }

    void noticeDrawn() { shown_ = true; }
    void screenDrawn() { shown_ = false; }

private:
    bool shown_ = false;
};

}  // namespace erkp::platform
