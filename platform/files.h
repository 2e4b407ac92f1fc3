// The disk file services the program uses, as MS-DOS 3.0 offered them: every
// name is a plain file name in the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace erkp::platform {

enum class Access { Read, Write, ReadWrite };

// What other programs may do with the file while it is open here.
// Compatibility mode, the one a plain open asks for, keeps writers apart
// from every other user of the file and readers from writers.
enum class Sharing { Compatibility, DenyWrite, DenyRead };

enum class IfMissing { Fail, Create };

// The DOS end-of-file mark, Ctrl-Z: a list is read up to the first one.
inline constexpr std::uint8_t kEndOfFileMark = 26;
// How far from its end an append looks for a mark to write over.
inline constexpr std::size_t kMarkWindow = 128;

// Every operation throws Failure with the failure number of what went
// wrong (53 missing file, 64 bad name, 70 locked, 75 refused, 61 disk full, ...).
//
// Where the file system refuses locks (some network shares), two copies must
// still never write a list at once, or one's record is lost in silence.  A
// writer (any open that may write, and replace) then holds the list by a lock
// file beside it, ".NAME.lock", made with create-exclusive and removed when
// the list is closed (and by an ending signal's handler); it holds the line
// "<pid> <host>".  A lock file that stands is the list locked: failure 70.
// It counts as left behind, and is removed and taken by one copy alone, when
// its holder is a process of this host that has ended, when it is older than
// ten minutes, or when it names no holder ten seconds after it was made; ages
// are the folder's, by its own clock.  Anything else under its name (a link,
// a folder, a file that may not be read) is left behind by its age alone, and
// removed without being followed; one that may not be removed is failure 70,
// and the host names it on standard error for whoever may remove it.  A lock
// file that cannot be made at all (a read-only folder) is failure 70 too.
// Readers go on unlocked there, as nothing could keep them apart from each
// other anyway.
// A new file's directory entry is put on the disk when it is made.
class Files {
public:
    virtual ~Files() = default;

    // Opens a file and returns its file number, the lowest one not in use.
    virtual int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) = 0;
    // Reads up to into.size() bytes at the file position; 0 means the end of the file.
    virtual std::size_t read(int file, std::span<std::uint8_t> into) = 0;
    // Writes every byte at the file position or throws.
    virtual void write(int file, std::span<const std::uint8_t> bytes) = 0;
    virtual void seek(int file, std::uint64_t offset) = 0;
    virtual std::uint64_t size(int file) = 0;
    virtual void truncate(int file, std::uint64_t length) = 0;
    // Puts the written bytes on the disk; a write the system deferred (a
    // network disk that filled up) fails here rather than at close.
    virtual void flush(int file) = 0;
    virtual void close(int file) = 0;

    // Gives the file exactly this content, keeping what the user relies on.
    // While it works nobody else may read the old file (deny-read sharing).
    //
    // Where it can, in one step: the content goes to a temporary file beside
    // the list (".NAME.<pid>.<n>.new"), is put on the disk, and the temporary
    // takes the list's name; a reader sees the old list or the new one, and a
    // failure or a crash leaves the old one whole.  The new file gets the old
    // one's mode, owner and group, and its ACL and other extended attributes
    // where the host has them; until its content is complete it is no more
    // readable than the old one, and by nobody but its owner.
    //
    // In place instead, when that one step would fail or lose something: the
    // list has a second hard link; its owner or group cannot be given to a
    // new file (only root, or an owner keeping its own group, may), nor one
    // of its attributes (not supported, not permitted); or no
    // second file can be had (the folder refuses one, no free directory
    // entry, no room for two copies).  In place means: room for the new
    // length reserved first, so that a full disk fails before a byte of the
    // old list is touched, and the old list stays; then the content written
    // and put on the disk, then the file cut to its new length and put on
    // the disk again.  A failure there puts the old bytes back as far as it
    // can.  The ending signals wait until it is done.
    //
    // A rewrite in place that is cut short all the same (killed) leaves the
    // list reading as the old one or the new one, whole, where the host can
    // (POSIX: content of up to a page; see saving.cpp).  Behind the list it
    // may leave an end-of-file mark and bytes that are no list, ending, when
    // the mark stands further than kMarkWindow from the end, in at least
    // kMarkWindow marks: the next append writes over them (list_file.cpp)
    // and the next save removes them.
    //
    // No temporary file outlives the program: a failure removes it, an
    // ending signal's handler removes it, and one left by a copy that was
    // killed (its process gone from this host, or untouched for ten minutes)
    // is removed by the next save of that list, under the list's lock.
    //
    // A new list (none under the name) is made in one step only; a list that
    // appears under the name meanwhile is not replaced unlocked.
    virtual void replace(std::string_view name, std::span<const std::uint8_t> content) = 0;
};

}  // namespace erkp::platform
