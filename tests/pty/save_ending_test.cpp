// The built program's saves at the system calls, watched and interrupted
// through strace: SIGTERM in the middle of a save leaves the old list or the
// new one, whole, and no other file; SIGKILL before any step of a rewrite in
// place leaves one of them too, and what it leaves behind the list the next
// append writes over; an append that makes a list puts the folder's new
// entry on the disk.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lists/list_file.h"
#include "platform/failure.h"
#include "platform/posix/files.h"
#include "platform/posix/system_calls.h"
#include "program/entry_tables.h"
#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"
#include "testing/today.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

bool straceWorks() { return std::system("strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0; }

// Starts the program in the folder under strace with these options, after
// the shell commands first; the trace goes to the file "trace" beside the
// folder.
class Traced {
public:
    Traced(const TempDir& scratch, const std::string& straceOptions, const std::string& first = "") {
        fs::create_directories(scratch / "list");
        fs::create_directories(scratch / "root");
        const fs::path wrapper = scratch / "traced";
        std::ofstream(wrapper) << "#!/bin/sh\n" << first << "\nexec strace -qq -o '" << (scratch / "trace").string() << "' "
                               << straceOptions << " '" << programPath().string() << "'\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        options_.program = wrapper;
        options_.folder = scratch / "list";
        options_.environment = PtyProcess::baseEnvironment();
        options_.environment.push_back("ERKP_ROOT=" + (scratch / "root").string());
        // The leak checker cannot work under a tracer, and says so by failing.
        for (std::string& setting : options_.environment)
            if (setting.starts_with("ASAN_OPTIONS=")) setting += ":detect_leaks=0";
    }
    PtyProcess::Options options_;
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string kOld = lists::entryRecord("Call the plumber", "before noon") + lists::entryRecord("Pay the rent", "");
const std::string kNew = lists::entryRecord("Dentist", "at 3");

TEST(SaveEnding, SigtermInTheMiddleOfASaveLeavesOneWholeListAndNoOtherFile) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    struct Case {
        const char* what;
        bool hardLink;  // the list is then rewritten in place
        const std::string& after;
    };
    for (const Case& c : {Case{"the one-step replace: the old list", false, kOld},
                          Case{"the rewrite in place: the new list", true, kNew}}) {
        SCOPED_TRACE(c.what);
        TempDir scratch(TempDir::Enter::No);
        // SIGTERM at the first fsync, the new content's, before the list is
        // replaced or cut to its new length.
        Traced traced(scratch, "-e trace=fsync -e inject=fsync:signal=SIGTERM:when=1");
        const fs::path folder = scratch / "list";
        const Today today = Today::now();
        scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
        scratch.write("list/" + today.listFile(), kOld);
        if (c.hardLink) fs::create_hard_link(folder / today.listFile(), folder / "LINK.DAT");
        const std::vector<std::string> before = entryNames(folder);

        PtyProcess program(traced.options_);
        ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
        program.type("   1");
        ASSERT_TRUE(program.untilOutputHas("List Date")) << program.output();
        program.type(today.typed + "\rDentist\rat 3\rn");
        EXPECT_EQ(program.waitForExit(), 128 + SIGTERM) << program.output();
        EXPECT_EQ(read(folder / today.listFile()), c.after);
        if (c.hardLink) {
            EXPECT_EQ(read(folder / "LINK.DAT"), c.after);
        }
        EXPECT_EQ(entryNames(folder), before);
        EXPECT_NE(read(scratch / "trace").find("fsync("), std::string::npos) << "the signal came in the save";
    }
}

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string records(const Entries& entries) {
    std::string out;
    for (const auto& [first, second] : entries) out += lists::entryRecord(first, second);
    return out;
}

// The list as view shows it: its entries, or none where it does not load.
std::optional<Entries> view(platform::Files& files, const std::string& name) {
    EntryTables tables;
    int count = 0;
    try {
        count = lists::loadList(files, name, tables);
    } catch (const Failure&) {
        return std::nullopt;
    }
    Entries out;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(count); ++k)
        out.emplace_back(std::string(tables.first(k)), std::string(tables.second(k)));
    return out;
}

// A system call of the save, as strace's when= counts it: its name and how
// many calls of that name the program has made up to it.
struct Call {
    std::string name;
    int count;
};

// The calls made on the list between its opening for the save and its
// closing, in a trace of openat, close and the calls of a rewrite.  The
// program lets an earlier open of the list go without a call.
std::vector<Call> rewriteCalls(const std::string& trace, const std::string& list) {
    std::vector<Call> calls;
    std::map<std::string, int> counts;
    std::string fd;
    std::istringstream lines(trace);
    const std::regex opened("^openat\\(AT_FDCWD, \"" + list + R"(", O_RDWR[^)]*\) = (\d+))");
    const std::regex call(R"(^(\w+)\((\d+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, opened)) fd = match[1];
        if (!std::regex_search(line, match, call)) continue;
        const std::string name = match[1];
        const int count = ++counts[name];
        if (fd.empty() || match[2] != fd) continue;
        if (name != "close") calls.push_back({name, count});
        else if (!calls.empty()) break;
        else fd.clear();  // an open that only made sure of the list
    }
    return calls;
}

// Types the create command's keys for these entries, answering N at the end.
void typeList(PtyProcess& program, const Today& today, const Entries& entries) {
    program.type("   1");
    ASSERT_TRUE(program.untilOutputHas("List Date")) << program.output();
    program.type(today.typed + "\r");
    for (std::size_t i = 0; i < entries.size(); ++i)
        program.type(entries[i].first + "\r" + entries[i].second + "\r" + (i + 1 < entries.size() ? "y" : "n"));
}

TEST(SaveEnding, SigkillBeforeAnyStepOfARewriteInPlaceLeavesOneWholeListThatTakesTheNextEntry) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    const Entries three = {{"Call the plumber", "before noon"}, {"Pay the rent", ""}, {"Buy paint", "white, two cans"}};
    const Entries one = {{"Dentist", "at 3"}};
    Entries many;
    for (int i = 0; i < 8; ++i) many.push_back({"Entry number " + std::to_string(i), "with its second line"});
    struct Case {
        const char* what;
        const Entries& before;
        const Entries& after;
    };
    const Case cases[] = {
        {"a shorter list", many, one},
        {"a list shorter by less than an append looks back", three, one},
        {"a longer list", one, many},
    };
    const std::string traced = "-e trace=openat,close,pread64,pwrite64,fallocate,fsync,ftruncate";
    const Today today = Today::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second hard link keeps the save in place.
        const auto run = [&](const TempDir& scratch, const std::string& inject) {
            Traced program(scratch, traced + inject);
            scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
            scratch.write("list/" + today.listFile(), records(c.before));
            fs::create_hard_link(scratch / "list" / today.listFile(), scratch / "list" / "LINK.DAT");
            PtyProcess process(program.options_);
            if (!process.untilOutputHas("\x1b[2J")) ADD_FAILURE() << process.output();
            typeList(process, today, c.after);
            if (inject.empty()) process.type("5");
            return process.waitForExit(inject.empty() ? " " : "");
        };
        std::vector<Call> calls;
        {
            TempDir scratch(TempDir::Enter::No);
            ASSERT_EQ(run(scratch, ""), 0);
            ASSERT_EQ(read(scratch / "list" / today.listFile()), records(c.after));
            calls = rewriteCalls(read(scratch / "trace"), today.listFile());
        }
        ASSERT_GE(calls.size(), 4u) << "the rewrite's calls were found in the trace";
        for (const Call& call : calls) {
            const std::string step = call.name + " #" + std::to_string(call.count);
            SCOPED_TRACE("killed before " + step);
            TempDir scratch(TempDir::Enter::No);
            EXPECT_EQ(run(scratch, " -e inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.count)),
                      128 + SIGKILL);
            EXPECT_NE(read(scratch / "trace").find("+++ killed by SIGKILL +++"), std::string::npos);
            const std::string left = read(scratch / "list" / today.listFile());

            // Viewed, the old list or the new one, whole.
            TempDir here;
            platform::PosixFiles files;
            here.write(today.listFile(), left);
            const std::optional<Entries> shown = view(files, today.listFile());
            EXPECT_TRUE(shown == c.before || shown == c.after) << "the list holds:\n" << left;
            if (!shown) continue;
            // The next entry added is shown after it, and nothing is left
            // behind the list.
            lists::appendEntry(files, today.listFile(), "Added", "afterwards");
            Entries added = *shown;
            added.push_back({"Added", "afterwards"});
            EXPECT_EQ(view(files, today.listFile()), added);
            EXPECT_EQ(here.read(today.listFile()), records(added));
            // So does the next save, rewriting it in place again.
            here.write(today.listFile(), left);
            fs::create_hard_link(here / today.listFile(), here / "LINK.DAT");
            lists::saveList(files, today.listFile(), EntryTables(), 0);
            EXPECT_EQ(here.read(today.listFile()), "");
        }
    }
}

// Whether user nobody may open the file for reading: what another user
// watching the folder could do, and keep reading by once it had it open.
bool readableByAnotherUser(const fs::path& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(::open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The calls a save makes on its temporary file, from its making to its
// rename, in a trace of them.
std::vector<Call> temporaryCalls(const std::string& trace) {
    std::vector<Call> calls;
    std::map<std::string, int> counts;
    std::string fd;
    std::istringstream lines(trace);
    const std::regex made(R"(^openat\(AT_FDCWD, "\.TD\w+\.DAT\.\d+\.\d+\.new", [^)]*O_CREAT[^)]*\) = (\d+))");
    const std::regex call(R"(^(\w+)\((\d+)?)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        const std::string name = match[1];
        const int count = ++counts[name];
        std::smatch opened;
        if (fd.empty() && std::regex_search(line, opened, made)) {
            fd = opened[1];
            calls.push_back({name, count});
        } else if (!fd.empty() && (match[2] == fd || name.starts_with("rename"))) {
            calls.push_back({name, count});
            if (name.starts_with("rename")) break;
        }
    }
    return calls;
}

// The pid of the program strace runs.
pid_t tracee(pid_t strace) {
    std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
}

TEST(SaveTemporary, IsNeverReadableByAnotherUserWhileTheListIsNot) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    if (::geteuid() != 0) GTEST_SKIP() << "another user to read as needs root";
    const bool acls = std::system("setfacl --version >/dev/null 2>&1") == 0;
    // Built without extended attributes, a save cannot give the list's ACL
    // to the temporary: it keeps the one it inherited, to no effect.
    const bool aclKept = acls && platform::posix::calls::kExtendedAttributes;
    const std::string traced =
        "-e trace=openat,close,pwrite64,fsync,fchown,fchmod,fsetxattr,fremovexattr,rename,renameat2";
    const Today today = Today::now();
    struct Case {
        const char* what;
        const char* folderAcl;  // a default ACL of the folder, for new files
    };
    for (const Case& c : {Case{"a folder others may look into", nullptr},
                          Case{"a folder whose new files another user may read", "d:u:nobody:r"}}) {
        SCOPED_TRACE(c.what);
        if (c.folderAcl && !acls) {
            std::printf("skipped \"%s\": setfacl is missing (Debian's acl)\n", c.what);
            continue;
        }
        // Stops the program after the call, if one is given, and gives the
        // folder and the program's pid; the umask lets others read new files.
        const auto start = [&](const TempDir& scratch, const std::string& inject) {
            const Traced program(scratch, traced + inject, "umask 022");
            fs::permissions(scratch.path(), fs::perms(0755));
            fs::permissions(scratch / "list", fs::perms(0755));
            scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
            scratch.write("list/" + today.listFile(), lists::entryRecord("Private", "entry"));
            fs::permissions(scratch / "list" / today.listFile(), fs::perms(0600));
            if (c.folderAcl) {
                const std::string folder = (scratch / "list").string();
                EXPECT_EQ(std::system(("setfacl -m " + std::string(c.folderAcl) + " '" + folder + "'").c_str()), 0);
            }
            auto process = std::make_unique<PtyProcess>(program.options_);
            if (!process->untilOutputHas("\x1b[2J")) ADD_FAILURE() << process->output();
            typeList(*process, today, {{"Dentist", "at 3"}});
            return process;
        };
        const auto aclOf = [](const fs::path& path) {
            std::string out;
            std::unique_ptr<FILE, int (*)(FILE*)> pipe(
                ::popen(("getfacl --omit-header --absolute-names '" + path.string() + "' 2>&1").c_str(), "r"), ::pclose);
            char buffer[256];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
            return out;
        };
        std::vector<Call> calls;
        {
            TempDir scratch(TempDir::Enter::No);
            auto process = start(scratch, "");
            const std::string before = aclKept ? aclOf(scratch / "list" / today.listFile()) : "";
            process->type("5");
            ASSERT_EQ(process->waitForExit(" "), 0);
            EXPECT_EQ(read(scratch / "list" / today.listFile()), kNew);
            if (aclKept) {
                EXPECT_EQ(aclOf(scratch / "list" / today.listFile()), before) << "the list's own ACL, exactly";
            }
            calls = temporaryCalls(read(scratch / "trace"));
        }
        ASSERT_GE(calls.size(), 3u) << "the temporary's calls were found in the trace";
        for (const Call& call : calls) {
            SCOPED_TRACE("stopped after " + call.name + " #" + std::to_string(call.count));
            TempDir scratch(TempDir::Enter::No);
            auto process = start(scratch, " -e inject=" + call.name + ":signal=SIGSTOP:when=" + std::to_string(call.count));
            ASSERT_TRUE(process->until([&] { return read(scratch / "trace").find("--- stopped by SIGSTOP ---") !=
                                                    std::string::npos; }))
                << read(scratch / "trace");
            int temporaries = 0;
            for (const auto& entry : fs::directory_iterator(scratch / "list")) {
                if (!entry.path().filename().string().ends_with(".new")) continue;
                ++temporaries;
                EXPECT_FALSE(readableByAnotherUser(entry.path())) << entry.path().filename();
            }
            EXPECT_EQ(temporaries, call.name.starts_with("rename") ? 0 : 1);
            ::kill(tracee(process->pid()), SIGKILL);
            process->waitForExit();
        }
    }
}

TEST(SaveEnding, AnAppendThatMakesTheListSyncsTheFolder) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    TempDir scratch(TempDir::Enter::No);
    const Today today = Today::now();
    Traced traced(scratch, "-e trace=openat,fsync");
    scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
    PtyProcess program(traced.options_);
    ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
    program.type("   4");
    ASSERT_TRUE(program.untilOutputHas("List Date")) << program.output();
    program.type(today.typed + "\rDentist\rat 3\rn5");
    EXPECT_EQ(program.waitForExit(" "), 0) << program.output();
    EXPECT_EQ(read(scratch / "list" / today.listFile()), kNew);

    // The list made, then its folder opened and synced.
    const std::string trace = read(scratch / "trace");
    const std::regex made("openat\\(AT_FDCWD, \"" + today.listFile() + R"(", [^)]*O_CREAT[^)]*\) = \d+)");
    std::smatch creation;
    ASSERT_TRUE(std::regex_search(trace, creation, made)) << trace;
    const std::string after = creation.suffix();
    std::smatch folder;
    const std::regex opened(R"(openat\(AT_FDCWD, "\.", [^)]*O_DIRECTORY[^)]*\) = (\d+))");
    ASSERT_TRUE(std::regex_search(after, folder, opened)) << trace;
    EXPECT_NE(std::string(folder.suffix()).find("fsync(" + folder[1].str() + ")"), std::string::npos) << trace;
}

}  // namespace
}  // namespace erkp::testing
