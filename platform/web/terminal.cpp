#include "platform/web/terminal.h"

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/web/page.h"

namespace erkp::platform {

// xterm.js fills erased cells with the current colours, as xterm does.
WebTerminal::WebTerminal() : renderer_(ColourDepth::Sixteen, Erasing::InColour) {
    renderer_.setTerminalSize(kColumns, kRows);
    renderer_.setRows(kRows);
    frame_.reserve(32 * 1024);
}

void WebTerminal::finish() {
    if (!taken_) return;
    frame_.clear();
    AnsiRenderer::appendFarewell(cursor_, frame_);
    page::write(frame_);
    page::frameDone();
}

void WebTerminal::restart() {
    taken_ = false;
    ownerChangeAsked_ = false;
    discardTypeahead();
}

// ---------------------------------------------------------------- output

void WebTerminal::present(const TextBuffer& cells, const TextCursor& cursor) {
    if (!taken_) {
        taken_ = true;
        renderer_.invalidate();
    }
    cursor_ = cursor;
    frame_.clear();
    renderer_.render(cells, cursor, frame_);
    if (!frame_.empty()) page::write(frame_);
    page::frameDone();
}

void WebTerminal::plain(std::string_view cp437Text) {
    std::string text;
    for (char c : cp437Text) {
        const auto code = static_cast<std::uint8_t>(c);
        // Line ends and the bell act as a teletype's; every other code is its glyph.
        if (code == '\r' || code == '\n' || code == '\a' || code == '\b' || code == '\t') text.push_back(c);
        else appendUtf8(text, unicodeOf(code));
    }
    if (text.empty()) return;
    page::write(text);
    page::frameDone();
    if (taken_) renderer_.invalidate();
}

void WebTerminal::bell() { page::bell(); }

// ------------------------------------------------------------------- keys

std::optional<Key> WebTerminal::pollKey() { return nextKey(false); }

Key WebTerminal::waitKey() { return *nextKey(true); }

void WebTerminal::discardTypeahead() {
    page::dropKeys();
    keys_.reset();
}

std::optional<Key> WebTerminal::nextKey(bool wait) {
    for (;;) {
        if (std::optional<Key> key = keys_.next()) return key;
        if (keys_.pending()) {
            // xterm.js sends a key's sequence in one piece: what is still
            // open is an Esc unless the rest comes at once.
            if (readInput(wait ? kEscTimeoutMs : 0)) continue;
            keys_.timeout();
            continue;
        }
        if (readInput(wait ? -1 : 0)) continue;
        if (!wait) return std::nullopt;
    }
}

bool WebTerminal::readInput(int timeoutMs) {
    for (;;) {
        switch (page::next()) {
            case page::Event::Keys:
                keys_.filled(page::takeKeys(keys_.room()));
                return true;
            case page::Event::ChangeOwner:
                // Left in the queue for the host, which asks for the owner.
                ownerChangeAsked_ = true;
                throw ProgramEnd(0);
            case page::Event::Owner:
            case page::Event::Cancel:
                // The form is not on view while the program runs.
                page::take();
                continue;
            case page::Event::None: break;
        }
        if (timeoutMs == 0 || !page::await(timeoutMs)) return false;
    }
}

}  // namespace erkp::platform
