// The page the program runs on: every call from the program to the page's
// script, in one place, so that the services above it speak C++ alone.
//
// The program runs on the page's own thread.  It suspends itself (Asyncify)
// at a key wait, a pause and a save's confirmation, and the page runs only
// then; the page never calls into the program: its events (keys typed, the
// owner form sent, a restart asked for) go into a queue that the program
// reads when it resumes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace erkp::platform::page {

// ---------------------------------------------------------------- screen

// Terminal bytes (the ANSI renderer's, in UTF-8) for the page's terminal.
void write(std::string_view bytes);
// The frame written so far is whole: the page settles its first frame and
// tells those who wait for the screen to be still.
void frameDone();
// A short tone, or a flash where the page has no sound.
void bell();

// ----------------------------------------------------------------- events

enum class Event {
    None,
    Keys,         // bytes typed, or sent by the page's key row
    Owner,        // the owner form sent: a name and a company
    ChangeOwner,  // "Change owner": the run ends at its next key wait
    Cancel,       // the owner form closed unchanged
};

// The event at the head of the queue, None when it is empty.
Event next();
// Suspends until the queue holds an event or timeoutMs passed (-1: no
// limit); whether it holds one.
bool await(int timeoutMs);
// Takes up to into.size() typed bytes from the head of the queue.
std::size_t takeKeys(std::span<std::uint8_t> into);
// The owner form's texts (UTF-8) at the head of the queue.
struct OwnerForm {
    std::string name;
    std::string company;
};
OwnerForm ownerForm();
// Takes the event at the head of the queue (one without data, or the owner
// form once read).
void take();
// Drops every typed byte in the queue.
void dropKeys();

// ---------------------------------------------------------------- owner

// Shows the owner form, with `why` under it when the last one was refused;
// it may be closed unchanged when the program has an owner already.
void askOwner(std::string_view why, bool mayCancel);
// The form is done with.
void ownerTaken();

// ----------------------------------------------------------------- files

// Waits until the browser's storage holds the lists' folder as it is now.
// 0 when it does, else the failure number that tells why not.
int persist();
// The lists' folder changed: the page's panel reads it again.
void listsChanged();

// ---------------------------------------------------------------- printer

// A whole printout: the printer's bytes (code page 437) for the download,
// the same in UTF-8 for the sheet on the page, and its title (the list's
// file name).
void printout(std::span<const std::uint8_t> bytes, std::string_view text, std::string_view title);

// ------------------------------------------------------------------ clock

DateTime now();
// Suspends for that long.
void sleep(int milliseconds);

// ----------------------------------------------------------------- ending

// The run ended; note is what the other hosts put on standard error.
void ended(std::string_view note);
// The program runs again.
void started();

}  // namespace erkp::platform::page
