// The screen and keyboard on the page: an xterm.js terminal of 80x25 cells.
//
// Frames are the ANSI renderer's bytes, in the PC's sixteen colours (the
// page's theme is the VGA palette); keys are the bytes xterm.js sends for
// them, read by the same decoder as a terminal's.  The terminal is always
// 80x25: the page does not resize it.
#pragma once

#include <string>

#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/key_stream.h"
#include "platform/terminal.h"

namespace erkp::platform {

class WebTerminal : public Terminal {
public:
    WebTerminal();

    void present(const TextBuffer& cells, const TextCursor& cursor) override;
    void plain(std::string_view cp437Text) override;
    void bell() override;
    std::optional<Key> pollKey() override;
    Key waitKey() override;
    void discardTypeahead() override;

    // The run ended: the terminal is left as a terminal is handed back, the
    // colours reset and the cursor shown below the last row used.
    void finish();
    // A new run of the program: the screen is drawn afresh.
    void restart();

    // "Change owner" came while the program waited for a key: that wait
    // ended the run (ProgramEnd), leaving the request in the queue.
    bool ownerChangeAsked() const { return ownerChangeAsked_; }

private:
    std::optional<Key> nextKey(bool wait);
    // Reads what the page queued, waiting up to timeoutMs (-1: for ever, 0:
    // not at all); false when nothing came.
    bool readInput(int timeoutMs);

    AnsiRenderer renderer_;
    std::string frame_;
    TextCursor cursor_{};
    bool taken_ = false;
    bool ownerChangeAsked_ = false;

    KeyStream keys_;
};

}  // namespace erkp::platform
