// Loading and appending to day-list files, on the real files in the scratch
// folder, against the physical limit of reading the bytes and against
// Python's csv module.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "bench/child_modes.h"
#include "bench/figures.h"
#include "bench/heap_count.h"
#include "lists/list_file.h"
#include "platform/failure.h"
#include "platform/posix/files.h"
#include "program/entry_tables.h"

namespace erkp::bench {

namespace {

constexpr long long kLoadSizes[] = {1'000, 100'000, 1'000'000};
// Runs of the load in turns with read(): the median of them is taken.
constexpr int kLoadRuns = 5;
constexpr long long kAppendSizes[] = {1024, 100LL * 1024 * 1024};
constexpr std::size_t kMarkWindow = 128;

// ------------------------------------------------------------ the files

// Writes a file of the current directory whole and puts it on the disk, so
// that no later measurement pays for writing it back.
void writeFile(const std::string& name, std::string_view bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), name);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), name);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
}

// Lines of 0 to 66 characters, the entry form's limits, of letters, digits,
// blanks, commas and a few accented letters: what typed lists hold.
class LineMaker {
public:
    explicit LineMaker(unsigned seed) : random_(seed) {}
    void append(std::string& out) {
        static constexpr std::string_view kAlphabet =
            "abcdefghijklmnopqrstuvwxyz    ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.:/-\x82\x81\x85\x8a";
        const int length = std::uniform_int_distribution<int>(0, 66)(random_);
        std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
        for (int i = 0; i < length; ++i) out += kAlphabet[pick(random_)];
    }

private:
    std::mt19937 random_;
};

void appendRecord(std::string& out, LineMaker& lines) {
    out += '"';
    lines.append(out);
    out += "\",\"";
    lines.append(out);
    out += "\"\r\n";
}

struct ListFile {
    std::string name;
    std::size_t size = 0;
    long long entries = 0;
};

// A list of that many entries, made at first use and kept for the run.
const ListFile& listOfEntries(long long entries) {
    static std::map<long long, ListFile> made;
    if (auto it = made.find(entries); it != made.end()) return it->second;
    ListFile file{"TD01" + std::to_string(10 + made.size()) + "93.DAT", 0, entries};
    LineMaker lines(static_cast<unsigned>(entries));
    std::string bytes;
    for (long long i = 0; i < entries; ++i) appendRecord(bytes, lines);
    file.size = bytes.size();
    writeFile(file.name, bytes);
    return made.emplace(entries, file).first->second;
}

// A list of at least that many bytes, for the appends.
const ListFile& listOfBytes(long long size) {
    static std::map<long long, ListFile> made;
    if (auto it = made.find(size); it != made.end()) return it->second;
    ListFile file{"TD02" + std::to_string(10 + made.size()) + "93.DAT", 0, 0};
    LineMaker lines(static_cast<unsigned>(size));
    std::string bytes;
    while (bytes.size() < static_cast<std::size_t>(size)) {
        appendRecord(bytes, lines);
        ++file.entries;
    }
    file.size = bytes.size();
    writeFile(file.name, bytes);
    return made.emplace(size, file).first->second;
}

// What Load list and Append entry work on: the real files of the current
// directory and the program's tables.
struct Planner {
    platform::PosixFiles files;
    EntryTables entries;
    std::string listFileName;
    int entryCount = 0;
};

// The real files, counting the bytes read from them.
class CountingFiles : public platform::Files {
public:
    explicit CountingFiles(platform::Files& files) : files_(files) {}
    int open(std::string_view name, platform::Access access, platform::Sharing sharing,
             platform::IfMissing ifMissing) override {
        return files_.open(name, access, sharing, ifMissing);
    }
    std::size_t read(int file, std::span<std::uint8_t> into) override {
        const std::size_t n = files_.read(file, into);
        bytesRead += n;
        return n;
    }
    void write(int file, std::span<const std::uint8_t> bytes) override { files_.write(file, bytes); }
    void seek(int file, std::uint64_t offset) override { files_.seek(file, offset); }
    std::uint64_t size(int file) override { return files_.size(file); }
    void truncate(int file, std::uint64_t length) override { files_.truncate(file, length); }
    void flush(int file) override { files_.flush(file); }
    void close(int file) override { files_.close(file); }
    void replace(std::string_view name, std::span<const std::uint8_t> content) override {
        files_.replace(name, content);
    }

    std::size_t bytesRead = 0;

private:
    platform::Files& files_;
};

// ------------------------------------------------------------ benchmarks

// The physical limit: the same bytes into memory with open, read and close.
bool readWhole(const ListFile& list, std::vector<char>& buffer) {
    const int fd = ::open(list.name.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    return got == list.size;
}

// Loads through one program state, as a run's later views of a list do (the
// tables of the earlier load keep their storage), in turns with read() of
// the same file into a buffer of its own, each timed alone: neither finds
// the other's data in the cache, as a load after other work would not.  The
// time is the load's; the counter "read" that of read().
void LoadInTurns(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    const ListFile& list = listOfEntries(st.range(0));
    Planner planner;
    planner.listFileName = list.name;
    std::vector<char> buffer(list.size + 1, 1);
    double read = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        planner.entryCount = lists::loadList(planner.files, planner.listFileName, planner.entries);
        const auto loaded = Clock::now();
        if (!readWhole(list, buffer)) st.SkipWithError("short read");
        const auto done = Clock::now();
        st.SetIterationTime(std::chrono::duration<double>(loaded - start).count());
        read += std::chrono::duration<double>(done - loaded).count();
    }
    if (planner.entryCount != list.entries) st.SkipWithError("the load lost entries");
    st.counters["read"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * list.size));
}

// Each append goes on the file as it was made: the record is cut off again
// between iterations, untimed.
void AppendEntry(benchmark::State& st) {
    const ListFile& list = listOfBytes(st.range(0));
    Planner planner;
    planner.listFileName = list.name;
    for (auto _ : st) {
        lists::appendEntry(planner.files, planner.listFileName, "Call the plumber", "Tuesday, before noon, about the boiler");
        st.PauseTiming();
        if (::truncate(list.name.c_str(), static_cast<off_t>(list.size)) != 0) st.SkipWithError("cannot cut the file back");
        st.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b, std::span<const long long> args) {
    for (long long a : args) b->Arg(a);
    b->Unit(benchmark::kMicrosecond);
}

// The median of several runs speaks for each size.
BENCHMARK(LoadInTurns)->Apply([](auto* b) { sizes(b, kLoadSizes); })->UseManualTime()->Repetitions(kLoadRuns)->ReportAggregatesOnly();
BENCHMARK(AppendEntry)->Apply([](auto* b) { sizes(b, kAppendSizes); });

// ------------------------------------------------------------ other processes

std::optional<std::string> outputOf(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::string shellWord(std::string_view text) {
    std::string out = "'";
    out.append(text).append("'");
    return out;
}

int repeatsFor(const ListFile& list) { return list.entries >= 1'000'000 ? 3 : 7; }

struct CsvModule {
    double first = 0;  // the first read in a fresh interpreter
    double best = 0;   // the best of several in one
};

std::optional<CsvModule> csvModule(const ListFile& list) {
    std::optional<std::string> out = outputOf("python3 " + shellWord(ERKP_BENCH_DIR "/csv_load.py") + " " +
                                              shellWord(list.name) + " " + std::to_string(repeatsFor(list)) + " 2>/dev/null");
    CsvModule csv;
    if (!out || std::sscanf(out->c_str(), "%lf %lf", &csv.first, &csv.best) != 2) return std::nullopt;
    return csv;
}

struct FirstLoad {
    double seconds = 0;
    double resident = 0;  // the growth of the most resident memory
};

// The median of several first loads, each in a process of its own.
std::optional<FirstLoad> firstLoad(const ListFile& list) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    self[n] = 0;
    const std::string command = shellWord(self) + " " + kFirstLoadMode + " " + shellWord(list.name);
    std::vector<FirstLoad> runs;
    for (int i = 0; i < repeatsFor(list); ++i) {
        std::optional<std::string> out = outputOf(command);
        FirstLoad run;
        long long entries = 0;
        if (!out || std::sscanf(out->c_str(), "%lf %lf %lld", &run.seconds, &run.resident, &entries) != 3 ||
            entries != list.entries)
            return std::nullopt;
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const FirstLoad& a, const FirstLoad& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// What a load asks of the heap, counted outside every timed run.
struct LoadHeap {
    std::size_t firstAllocations = 0;  // a load into empty tables
    long long firstPeak = 0;           // the most it held above what it held before
    std::size_t againAllocations = 0;  // a load into the tables of the first
};

LoadHeap loadHeap(const ListFile& list) {
    Planner planner;
    planner.listFileName = list.name;
    HeapCounting counting;
    LoadHeap heap;
    HeapCount before = heapNow();
    resetHeapPeak();
    planner.entryCount = lists::loadList(planner.files, planner.listFileName, planner.entries);
    heap.firstAllocations = heapNow().allocations - before.allocations;
    heap.firstPeak = heapNow().peak - before.held;
    before = heapNow();
    planner.entryCount = lists::loadList(planner.files, planner.listFileName, planner.entries);
    heap.againAllocations = heapNow().allocations - before.allocations;
    return heap;
}

}  // namespace

int firstLoadChild(const char* listFileName) {
    auto planner = std::make_unique<Planner>();
    planner->listFileName = listFileName;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    try {
        planner->entryCount = lists::loadList(planner->files, planner->listFileName, planner->entries);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "load failed: %s\n", failure.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ::getrusage(RUSAGE_SELF, &after);
    std::printf("%.9f %ld %d\n", took.count(), (after.ru_maxrss - before.ru_maxrss) * 1024L,
                planner->entryCount);
    return 0;
}

void listFileFigures(const Timings& timings, Figures& figures) {
    for (long long entries : kLoadSizes) {
        std::string arg = "/";
        arg += std::to_string(entries);
        const std::string run = "LoadInTurns" + arg + "/repeats:" + std::to_string(kLoadRuns) + "/manual_time";
        const std::optional<double> load = timings[run];
        const std::optional<double> read = timings[run + "#read"];
        figures.section("Load list, " + grouped(entries) + " entries");
        if (!load || !read) {
            figures.missing("load list", "its benchmarks did not run");
            continue;
        }
        const ListFile& list = listOfEntries(entries);
        const double size = static_cast<double>(list.size);
        figures.line("file size", bytes(size));
        figures.line("read() of the file, in turns with the load (median)", duration(*read));
        figures.line("load list into the tables of an earlier load (median)", duration(*load));
        // The goal for a list too large for the cache is a little wider.
        const double most = entries >= 1'000'000 ? 3.5 : 3.0;
        figures.goal("load again / read()", ratio(*load / *read), entries >= 1'000'000 ? "<= 3.5x" : "<= 3x",
                     *load <= most * *read);

        const std::optional<CsvModule> csv = csvModule(list);
        if (csv) {
            figures.line("Python csv module, best of " + std::to_string(repeatsFor(list)), duration(csv->best));
            figures.goal("csv best / load again", ratio(csv->best / *load), ">= 10x", csv->best >= 10 * *load);
        } else {
            figures.missing("Python csv module / load list", "python3 did not run");
        }

        if (const std::optional<FirstLoad> first = firstLoad(list)) {
            figures.line("load list, first in a fresh process", duration(first->seconds));
            figures.line("first load / read()", ratio(first->seconds / *read));
            if (csv) {
                figures.line("Python csv module, first in a fresh interpreter", duration(csv->first));
                figures.goal("csv first / first load", ratio(csv->first / first->seconds), ">= 10x",
                             csv->first >= 10 * first->seconds);
            }
            figures.line("resident memory growth of a first load / file size",
                         bytes(first->resident) + ", " + ratio(first->resident / size));
        } else {
            figures.missing("first load list", "the loading process failed");
        }

        // The goal is held to the heap: the resident set of a small load is
        // mostly its 64 KiB read buffer and the code run for the first time.
        const LoadHeap heap = loadHeap(list);
        const double peak = static_cast<double>(heap.firstPeak);
        figures.goal("heap peak of a first load / file size", bytes(peak) + ", " + ratio(peak / size), "<= 2x",
                     peak <= 2 * size);
        figures.line("heap allocations, first load",
                     fixed(static_cast<double>(heap.firstAllocations) / static_cast<double>(entries), 2) +
                         " an entry, " + fixed(static_cast<double>(heap.firstAllocations) / size, 3) + " a byte");
        figures.line("heap allocations, load again", grouped(static_cast<long long>(heap.againAllocations)) + " a load");
    }

    figures.section("Append entry");
    const std::string small = std::to_string(kAppendSizes[0]);
    const std::string large = std::to_string(kAppendSizes[1]);
    const std::optional<double> onSmall = timings["AppendEntry/" + small];
    const std::optional<double> onLarge = timings["AppendEntry/" + large];
    if (!onSmall || !onLarge) {
        figures.missing("append entry", "its benchmarks did not run");
        return;
    }
    for (long long size : kAppendSizes) {
        const ListFile& list = listOfBytes(size);
        platform::PosixFiles files;
        CountingFiles counting(files);
        lists::appendEntry(counting, list.name, "Read back", "");
        figures.goal("bytes read from a file of " + bytes(static_cast<double>(size)),
                     grouped(static_cast<long long>(counting.bytesRead)) + " B", "<= 128 B",
                     counting.bytesRead <= kMarkWindow);
    }
    figures.line("append to 1 KiB, with its fsync", duration(*onSmall));
    figures.line("append to 100 MiB, with its fsync", duration(*onLarge));
    figures.goal("append to 100 MiB / to 1 KiB", ratio(*onLarge / *onSmall), "<= 1.5x", *onLarge <= 1.5 * *onSmall);
}

}  // namespace erkp::bench
