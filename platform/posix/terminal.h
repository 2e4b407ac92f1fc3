// The screen and keyboard on a Linux terminal.
//
// The terminal is put in raw mode for the program's whole run and handed
// back on every way out: destruction, release() before another program
// starts, and the signals that end or stop the process.  There is no
// alternate screen: the last screen stays when the program ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/posix/descriptor.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_stream.h"
#include "platform/terminal/screen_window.h"
#include "platform/terminal/size_notice.h"
#include "platform/terminal.h"

namespace erkp::platform {

class PosixTerminal : public Terminal {
public:
    struct Options {
        int input = 0;
        int output = 1;
        ColourDepth depth = ColourDepth::Sixteen;
        // How long the rest of a sequence may take after its Esc.
        int escTimeoutMs = kEscTimeoutMs;
        Erasing erasing = Erasing::Unknown;
    };

    // Takes the terminal over.  Throws std::system_error when its modes
    // cannot be read or set; only one may exist at a time.
    explicit PosixTerminal(Options options);
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    void present(const TextBuffer& cells, const TextCursor& cursor) override;
    void setLowestWritten(int row) override { window_.setLowestWritten(row); }
    void plain(std::string_view cp437Text) override;
    void bell() override;
    std::optional<Key> pollKey() override;
    Key waitKey() override;
    void discardTypeahead() override;

    // Gives the terminal back in the state it was found, with the cursor
    // below the last row used, for another program or the shell.
    void release();
    // Takes it again after release(); the next present() repaints it all.
    void retake();

private:
    // The key reader (terminal_keys.cpp).
    std::optional<Key> nextKey(bool wait);
    // Waits up to timeoutMs (-1: for ever) for input, dealing with resizes
    // meanwhile; true when input can be read.
    bool awaitInput(int timeoutMs, bool mayWaitForRoom);
    void readInput();

    // Resizes and continues reported by the signal handlers: the screen is
    // drawn again from the model (terminal_size.cpp).
    void handleScreenEvents(bool mayWaitForRoom);
    // Also sets how many rows the window shows, and the renderer draws.
    bool fits();
    int noticeColumns() const;
    void waitForRoom();
    void dropKeysAtNotice();
    void showNotice();

    // Output (terminal.cpp).
    void draw();
    void updateFarewell();
    void writeAll(std::string_view bytes);

    Options options_;
    AnsiRenderer renderer_;
    std::string frame_;

    // The model as the program last presented it, and the window's view of it.
    TextBuffer cells_{};
    TextCursor cursor_{};
    ScreenWindow window_;
    TextBuffer shown_{};
    bool taken_ = false;
    SizeNotice notice_;
    bool plainAtLineStart_ = true;
    bool released_ = false;

    KeyStream keys_;
    long long lastInputMs_ = 0;

    // The pipe through which the signal handlers wake the key wait (they
    // know its ends as terminal_signals::shared's).
    Descriptor wakeRead_, wakeWrite_;
};

}  // namespace erkp::platform
