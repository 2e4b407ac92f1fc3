// The calls into the page's script (web/host.js, as Module.page): each a
// line or two of JavaScript that hands over to it.
#include "platform/web/page.h"

#include <emscripten.h>

namespace erkp::platform::page {

namespace {

// clang-format off
EM_JS(void, js_write, (const char* bytes, int length), {
    Module.page.write(HEAPU8.slice(bytes, bytes + length));
});
EM_JS(void, js_frame_done, (), { Module.page.frameDone(); });
EM_JS(void, js_bell, (), { Module.page.bell(); });
EM_JS(int, js_next, (), { return Module.page.next(); });
// Suspends the program through Asyncify until the page's promise settles; a plain EM_JS call could
// not wait for it.
EM_ASYNC_JS(int, js_await, (int timeout), { return await Module.page.await(timeout); });
// The page is told the room so that it hands over no more bytes than that; set copies the whole
// array into the heap without knowing where the buffer ends.
EM_JS(int, js_take_keys, (std::uint8_t* into, int room), {
    const keys = Module.page.takeKeys(room);
    HEAPU8.set(keys, into);
    return keys.length;
});
// Returns the text's length in UTF-8 bytes without the closing zero, whether or not it was copied.
// stringToUTF8 writes that zero too, so the text is copied only when length is below room: 255
// bytes fit a room of 256, 256 bytes do not.
EM_JS(int, js_owner_text, (int which, char* into, int room), {
    const text = Module.page.ownerText(which);
    const length = lengthBytesUTF8(text);
    if (length < room) stringToUTF8(text, into, room);
    return length;
});
EM_JS(void, js_take, (), { Module.page.take(); });
EM_JS(void, js_drop_keys, (), { Module.page.dropKeys(); });
EM_JS(void, js_ask_owner, (const char* why, int length, int mayCancel), {
    Module.page.askOwner(UTF8ToString(why, length), mayCancel != 0);
});
EM_JS(void, js_owner_taken, (), { Module.page.ownerTaken(); });
EM_ASYNC_JS(int, js_persist, (), { return await Module.page.persist(); });
EM_JS(void, js_lists_changed, (), { Module.page.listsChanged(); });
// slice copies the bytes out of the program's heap, so the page may keep them after the caller has
// cleared or reused its buffer.
EM_JS(void, js_printout, (const std::uint8_t* bytes, int length, const char* text, int textLength, const char* title,
                         int titleLength), {
    Module.page.printout(HEAPU8.slice(bytes, bytes + length), UTF8ToString(text, textLength),
                         UTF8ToString(title, titleLength));
});
// Fills seven ints in the order now() reads them. JavaScript counts months from 0, hence the + 1,
// and 987 milliseconds become 98 hundredths. HEAP32 is indexed by ints, not bytes, so the address
// is divided by 4.
EM_JS(void, js_now, (int* parts), {
    const d = Module.page.now();
    const values = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(),
                    Math.floor(d.getMilliseconds() / 10)];
    HEAP32.set(values, parts >> 2);
});
EM_ASYNC_JS(void, js_sleep, (int milliseconds), {
    await new Promise((resolve) => setTimeout(resolve, milliseconds));
});
EM_JS(void, js_ended, (const char* note, int length), { Module.page.ended(UTF8ToString(note, length)); });
EM_JS(void, js_started, (), { Module.page.started(); });
// clang-format on

int lengthOf(std::size_t n) { return static_cast<int>(n); }

// Asks again with a larger buffer when the first is too small. A text of 300 bytes returns 300,
// the buffer grows to 301, and the second round copies it and cuts the string back to 300.
std::string ownerText(int which) {
    std::string text(256, '\0');
    for (;;) {
        const int length = js_owner_text(which, text.data(), lengthOf(text.size()));
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        // One more than the length, for the closing zero; without it the same text would fail the
        // test again and the loop would not end.
        text.resize(static_cast<std::size_t>(length) + 1);
    }
}

}  // namespace

void write(std::string_view bytes) { js_write(bytes.data(), lengthOf(bytes.size())); }
void frameDone() { js_frame_done(); }
void bell() { js_bell(); }

Event next() { return static_cast<Event>(js_next()); }
bool await(int timeoutMs) { return js_await(timeoutMs) != 0; }
std::size_t takeKeys(std::span<std::uint8_t> into) {
    return static_cast<std::size_t>(js_take_keys(into.data(), lengthOf(into.size())));
}
// Reads both texts without taking the form from the queue, so take() must come after this, not
// before.
OwnerForm ownerForm() { return {ownerText(0), ownerText(1)}; }
void take() { js_take(); }
void dropKeys() { js_drop_keys(); }

void askOwner(std::string_view why, bool mayCancel) {
    js_ask_owner(why.data(), lengthOf(why.size()), mayCancel ? 1 : 0);
}
void ownerTaken() { js_owner_taken(); }

int persist() { return js_persist(); }
void listsChanged() { js_lists_changed(); }

void printout(std::span<const std::uint8_t> bytes, std::string_view text, std::string_view title) {
    js_printout(bytes.data(), lengthOf(bytes.size()), text.data(), lengthOf(text.size()), title.data(),
                lengthOf(title.size()));
}

DateTime now() {
    int parts[7] = {};
    js_now(parts);
    return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}
void sleep(int milliseconds) { js_sleep(milliseconds); }

void ended(std::string_view note) { js_ended(note.data(), lengthOf(note.size())); }
void started() { js_started(); }

}  // namespace erkp::platform::page
