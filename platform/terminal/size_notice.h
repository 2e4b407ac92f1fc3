// The too-small notice's part in a terminal's life, the same on every host:
// after the window changes, the screen is drawn again where it has room;
// where it has none, the notice takes its place (or, when a frame is to be
// shown, the host waits for room with the notice up, dropping keys), and
// the screen comes back once the window has room.  Only drawing the screen
// takes the notice down; a window of another width gets it wrapped afresh.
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
    // screen, whether the caller may wait for room, whether what the notice
    // showed may have been overwritten since it was drawn, and the window's
    // width now.
    Step afterChange(bool room, bool mayWaitForRoom, bool noticeSpoilt, int columns) const {
        if (room) return Step::DrawScreen;
        if (mayWaitForRoom) return Step::WaitForRoom;
        return standsFor(columns) && !noticeSpoilt ? Step::KeepNotice : Step::ShowNotice;
    }

    // Whether the notice stands in place of the screen: keys typed at it are dropped.
    bool shown() const { return shown_; }

    // Whether it stands wrapped for a window of this width; in one of
    // another width its lines break at the wrong words, or at the edge.
    bool standsFor(int columns) const { return shown_ && columns == columns_; }

    void noticeDrawn(int columns) {
        shown_ = true;
        columns_ = columns;
    }
    void screenDrawn() { shown_ = false; }

private:
    bool shown_ = false;
    int columns_ = 0;
};

}  // namespace erkp::platform
