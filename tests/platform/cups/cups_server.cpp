/*
 * Provides the far ends that printing tests talk to: a private cupsd, a server that answers one
 * byte at a time, and a printer that keeps each job it receives. CupsServer writes a configuration
 * into a temporary folder, starts the daemon, waits until its port accepts connections and then
 * points the process's environment at it; its destructor undoes this. Queues are managed by shell
 * commands whose output goes to a log. The two socket helpers open their listener before starting
 * a thread, and the destructors set stop_ and join that thread before closing the listener.
 */
#include "tests/platform/cups/cups_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if ERKP_CUPS
#include <cups/cups.h>
#endif

namespace erkp::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened gives an empty string, so logs can be joined into a message before
// all of them exist.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Port and address are converted to network byte order, as the socket calls expect. Binding to
// loopback keeps the listeners unreachable from other machines.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening socket on 127.0.0.1; port 0 takes any free one.
int listenOn(int port, int& bound) {
    // Close-on-exec keeps the socket out of cupsd and the shell commands started later, which
    // could otherwise hold the port open.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Allows a port to be bound again while old connections on it are still timing out.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    // With port 0 the system picks the number at bind, so it has to be asked for afterwards. On
    // failure the function has already returned -1 and left bound unchanged.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    bound = ntohs(address.sin_port);
    return fd;
}

// Tests only that a connection is accepted; no request is sent.
bool answers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The user is checked first, so the trial command runs only for root. The trial is needed because
// even root may be denied a mount namespace, for instance in a container.
bool canRunNamespaces() {
    return ::geteuid() == 0 && std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0;
}

}  // namespace

// Returns standard output only, unless the command redirects its errors, and drops the exit
// status. If the shell cannot be started the result is empty.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The port is released before it is returned, so it is free only at that moment and should be used
// soon. A result of 0 means that no port could be opened.
int freePort() {
    int port = 0;
    int fd = listenOn(0, port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Does not throw when the daemon fails to start: the reason goes into trouble_, and the
// environment is still switched so that the destructor has the same work to do.
CupsServer::CupsServer() {
    std::random_device random;
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another random number.
    do {
        root_ = fs::temp_directory_path() / ("erkp-cups-" + std::to_string(random()));
    } while (!fs::create_directory(root_));
    // The server's filters run as user lp and pass through this folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"conf", "spool", "cache", "state", "log", "etc", "pdf", "home"})
        fs::create_directory(root_ / folder);
    pdf_ = root_ / "pdf";
    port_ = freePort();

    // The server listens on loopback alone, and its policy asks for no authentication, which the
    // lpadmin and cupsreject calls in admin() depend on.
    writeFile(root_ / "conf" / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                                 "\n"
                                                 "Browsing No\n"
                                                 "BrowseLocalProtocols none\n"
                                                 "DefaultAuthType None\n"
                                                 "LogLevel info\n"
                                                 "WebInterface No\n"
                                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 "  </Limit>\n</Policy>\n");
    const std::string r = root_.string();
    // Everything the server writes is directed into the temporary folder, which can then be
    // removed as a whole. Only the data and the programs come from the installed package.
    writeFile(root_ / "conf" / "cups-files.conf", "ServerRoot " + r + "/conf\n" +             //
                                                      "RequestRoot " + r + "/spool\n" +       //
                                                      "CacheDir " + r + "/cache\n" +          //
                                                      "StateDir " + r + "/state\n" +          //
                                                      "ErrorLog " + r + "/log/error_log\n" +  //
                                                      "AccessLog " + r + "/log/access_log\n" +
                                                      "PageLog " + r + "/log/page_log\n" +  //
                                                      "Printcap " + r + "/printcap\n"
                                                      "DataDir /usr/share/cups\n"
                                                      "ServerBin /usr/lib/cups\n");

    // The -f option keeps cupsd in the foreground. Otherwise it would detach, and pid_ would name
    // a process that had already ended.
    const std::string server = "cupsd -f -c " + r + "/conf/cupsd.conf -s " + r + "/conf/cups-files.conf";
    // Decided before the fork because both sides need it: the child to choose its command, and
    // addPdfQueue later to know whether its settings can be seen.
    ownNamespace_ = canRunNamespaces();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Catches what cupsd prints before it opens its own error log. The child also gets its own
        // process group, so that the destructor can kill the server together with its helpers.
        int log = ::open((root_ / "log" / "cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::setpgid(0, 0);
        // Inside the private namespace the temporary etc folder covers /etc/cups for this server
        // alone. Each exec replaces the process without changing its number, so pid_ ends up
        // naming cupsd itself.
        std::string command = ownNamespace_ ? "mount --bind " + r + "/etc /etc/cups && exec " + server
                                            : "exec " + server;
        if (ownNamespace_) {
            ::execlp("unshare", "unshare", "-m", "--propagation", "private", "sh", "-c", command.c_str(), nullptr);
        } else {
            ::execlp("sh", "sh", "-c", command.c_str(), nullptr);
        }
        ::_exit(127);
    }

    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!answers(port_)) {
        int status = 0;
        // Notices a server that died early instead of waiting out the 20 seconds. The process has
        // then been reaped, and setting pid_ to -1 keeps signal() and the destructor from using
        // its number again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            trouble_ = "cupsd could not start (is the package cups installed?): " +
                       readFile(root_ / "log" / "cupsd.out") + readFile(root_ / "log" / "error_log");
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The process may still be running here, so pid_ is kept for the destructor to end it.
            trouble_ = "cupsd did not answer on " + address() + " within 20 s";
            break;
        }
        std::this_thread::sleep_for(50ms);
    }

    for (const char* name : {"CUPS_SERVER", "CUPS_SERVERROOT", "HOME", "PRINTER", "LPDEST"}) {
        const char* value = std::getenv(name);
        // An unset variable is stored as nullopt, which differs from an empty one, so the
        // destructor can unset it again. The saving must come before the changes below.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("CUPS_SERVER", address().c_str(), 1);
    // No default destination or server setting of the machine's or the user's.
    ::setenv("CUPS_SERVERROOT", (root_ / "conf").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
}

CupsServer::~CupsServer() {
    if (pid_ > 0) {
        // A stopped server takes no SIGTERM.
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        // The server gets ten seconds to finish by itself. After that the whole process group is
        // killed, and the last waitpid collects the server so that no zombie remains.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // With an error code remove_all does not throw on file system errors, which would end the
    // program if it happened in a destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Returns the status from std::system, 0 for success. Output is appended to log/admin, which log()
// and addPdfQueue read. The command goes through a shell, so queue names have to be plain words.
int CupsServer::admin(const std::string& command) const {
    std::string line = "CUPS_SERVER=" + address() + " " + command + " >>" + (root_ / "log" / "admin").string() + " 2>&1";
    return std::system(line.c_str());
}

// No driver is given, so the data is passed on as it was sent. The closing -E enables the queue
// and lets it accept jobs. The port can be that of a SocketPrinter.
void CupsServer::addRawQueue(const std::string& name, int port) {
    admin("lpadmin -p " + name + " -v 'socket://127.0.0.1:" + std::to_string(port) + "' -E");
}

// Returns an empty string when the queue is ready, otherwise the reason why it cannot be used on
// this machine.
std::string CupsServer::addPdfQueue(const std::string& name) {
    if (!ownNamespace_)
        return "the PDF printer reads its settings from /etc/cups: that needs root and a mount namespace (unshare)";
    if (!fs::exists(kPdfBackend) || !fs::exists(kPdfDriver))
        return "the PDF printer is not installed (package printer-driver-cups-pdf)";
    const std::string r = root_.string();
    // The server sees this file under /etc/cups through its bind mount. The queue's name appears
    // both in the file name and in the device address, which is how the backend finds the settings
    // for this queue.
    writeFile(root_ / "etc" / ("cups-pdf-" + name + ".conf"), "Out " + r + "/pdf\n" +                //
                                                                 "AnonDirName " + r + "/pdf\n" +    //
                                                                 "Spool " + r + "/pdfspool\n" +     //
                                                                 "Log " + r + "/log\n" + "Grp root\n");
    if (admin("lpadmin -p " + name + " -v cups-pdf:/" + name + " -P " + kPdfDriver + " -E") != 0)
        return "lpadmin could not add the PDF printer: " + readFile(root_ / "log" / "admin");
    return "";
}

// The quotes keep the shell from acting on characters such as ? and & in the address, which must
// not itself contain a single quote.
void CupsServer::addForwardingQueue(const std::string& name, const std::string& farEnd) {
    admin("lpadmin -p " + name + " -v '" + farEnd + "' -E");
}

std::string CupsServer::queueUri(const std::string& name) const {
    return "ipp://" + address() + "/printers/" + name;
}

// Works because the constructor unset PRINTER and LPDEST, which take precedence over the server's
// default.
void CupsServer::setDefault(const std::string& name) { admin("lpadmin -d " + name); }

void CupsServer::reject(const std::string& name) { admin("cupsreject " + name); }


// Lists the titles of finished as well as waiting jobs, from all users. An empty result can also
// mean that the library, one of its functions or the connection was not available.
std::vector<std::string> CupsServer::jobNames(const std::string& name) const {
    std::vector<std::string> names;
#if ERKP_CUPS
    // libcups as the printer has it, loaded rather than linked.
    void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return names;
    // decltype takes each function's type from the header without calling it, so no link to the
    // library is needed.
    auto getJobs = reinterpret_cast<decltype(&cupsGetJobs2)>(::dlsym(library, "cupsGetJobs2"));
    auto freeJobs = reinterpret_cast<decltype(&cupsFreeJobs)>(::dlsym(library, "cupsFreeJobs"));
    auto connect = reinterpret_cast<decltype(&httpConnect2)>(::dlsym(library, "httpConnect2"));
    auto close = reinterpret_cast<decltype(&httpClose)>(::dlsym(library, "httpClose"));
    if (getJobs && freeJobs && connect && close) {
        if (http_t* http = connect("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000,
                                   nullptr)) {
            cups_job_t* jobs = nullptr;
            const int count = getJobs(http, &jobs, name.c_str(), 0, CUPS_WHICHJOBS_ALL);
            // An untitled job becomes an empty string, so the number of names still equals the
            // number of jobs. A count of zero or below adds none.
            for (int i = 0; i < count; ++i) names.emplace_back(jobs[i].title != nullptr ? jobs[i].title : "");
            freeJobs(count, jobs);
            close(http);
        }
    }
    ::dlclose(library);
#else
    (void)name;
#endif
    return names;
}

// The check matters because kill with -1 would signal every process the user may reach. A server
// stopped with SIGSTOP is woken again by the destructor.
void CupsServer::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

// Errors from lpstat are part of the text, so a non-empty answer does not by itself prove that a
// job is waiting.
std::string CupsServer::pendingJobs(const std::string& name) {
    return commandOutput("CUPS_SERVER=" + address() + " lpstat -W not-completed -o " + name + " 2>&1");
}

std::string CupsServer::log() const {
    return readFile(root_ / "log" / "admin") + readFile(root_ / "log" / "error_log");
}

// ------------------------------------------------------------ dripping server

DrippingServer::DrippingServer(std::chrono::milliseconds interval, std::size_t bytes)
    : interval_(interval), bytes_(bytes) {
    // The listener and port are set before the thread starts, because serve() reads the listener
    // at once.
    listener_ = listenOn(0, port_);
    thread_ = std::thread([this] { serve(); });
}

DrippingServer::~DrippingServer() {
    stop_ = true;
    // Joining first ensures that serve() no longer polls the descriptor when it is closed.
    thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

// Serves one connection at a time, sending the first bytes_ bytes of the answer at the given
// interval and then closing.
void DrippingServer::serve() {
    // The text before the padding has 59 bytes, so with bytes_ = 100 the client gets those and 41
    // x's. The answer is longer than bytes_ in every case, so the header is never finished.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nX-Padding: " +
                               std::string(bytes_, 'x') + "\r\n";
    while (!stop_) {
        // The 50 ms limit lets the loop look at stop_ even when nobody connects.
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        // Non-blocking, so that reading the request below returns at once when nothing has
        // arrived.
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t sent = 0; !stop_ && sent < bytes_;) {
            char request[4096];
            // Discards whatever the client has sent, so that its own sending does not stall on a
            // full buffer.
            while (::read(fd, request, sizeof request) > 0) {
            }
            // Waits in slices of 10 ms, so a long interval delays neither the end of the thread
            // nor the reading of the request.
            if (std::chrono::steady_clock::now() < next) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            // MSG_NOSIGNAL turns a client that has hung up into an error return; otherwise SIGPIPE
            // could end the test program.
            if (::send(fd, &answer[sent], 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
            // Counts on from the planned time, not the current one, so small delays do not add up:
            // at 100 ms the 30th byte is due 2.9 s after the first.
            next += interval_;
        }
        ::close(fd);
    }
}

// ------------------------------------------------------------ socket printer

SocketPrinter::SocketPrinter() {
    listener_ = listenOn(0, port_);
    thread_ = std::thread([this] { serve(); });
}

SocketPrinter::~SocketPrinter() {
    stop_ = true;
    thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

// Treats everything received on one connection as one job, and takes the next connection only when
// this one is done.
void SocketPrinter::serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string job;
        while (!stop_) {
            pollfd reading{fd, POLLIN, 0};
            if (::poll(&reading, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            // Zero means that the sender has closed the connection and the job is complete; a read
            // error ends it in the same way.
            if (n <= 0) break;
            job.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        // The lock covers only the handover, not the slow reading. A job is therefore visible to
        // jobs() only as a whole, and a connection without data counts as an empty job.
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
}

// Waits until at least count jobs have come in or patience has run out. It returns all jobs so
// far, so the caller has to check the size: it can be smaller or larger than count.
std::vector<std::string> SocketPrinter::jobs(std::size_t count, std::chrono::seconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        {
            // The inner block releases the lock before the sleep, otherwise serve() could hardly
            // add a job. The returned copy is made while the lock is held.
            std::lock_guard lock(mutex_);
            if (jobs_.size() >= count || std::chrono::steady_clock::now() > deadline) return jobs_;
        }
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace erkp::testing
