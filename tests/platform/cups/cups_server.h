// A CUPS server of the test's own, and the places its queues print to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace erkp::testing {

// A free TCP port on 127.0.0.1 (free when asked).
int freePort();

// What a shell command writes on its standard output.
std::string commandOutput(const std::string& command);

// A private cupsd: its own configuration, spool, cache and logs in a
// temporary folder, listening on 127.0.0.1 only, so it touches no printer or
// setting of the machine.  Run as root it runs in a mount namespace of its
// own whose /etc/cups is a folder of the test, where the PDF printer finds
// its settings; otherwise it has no PDF printer.  The environment points
// libcups at it (CUPS_SERVER, CUPS_SERVERROOT, HOME) while it lives.
class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Empty when the server runs; else why it could not start.
    const std::string& trouble() const { return trouble_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // A raw queue that sends its jobs to 127.0.0.1:port over AppSocket.
    void addRawQueue(const std::string& name, int port);
    // A queue without a driver that passes its jobs on over IPP to the
    // printer at this URI: a queue of this server, or one elsewhere.
    void addForwardingQueue(const std::string& name, const std::string& farEnd);
    std::string queueUri(const std::string& name) const;
    // A queue with the PDF printer's driver; its PDFs land in pdfFolder().
    // Empty when it could be made, else why not.
    std::string addPdfQueue(const std::string& name);
    const std::filesystem::path& pdfFolder() const { return pdf_; }
    void setDefault(const std::string& name);
    void reject(const std::string& name);
    // The names of a queue's jobs, done or not.
    std::vector<std::string> jobNames(const std::string& name) const;
    // Sends a signal to the server (SIGSTOP, SIGCONT, SIGKILL).
    void signal(int sig);
    // The jobs of a queue not yet completed, as lpstat lists them.
    std::string pendingJobs(const std::string& name);
    std::string log() const;

private:
    // Runs an administration command against this server; its exit status.
    int admin(const std::string& command) const;

    std::filesystem::path root_, pdf_;
    int port_ = 0;
    int pid_ = -1;
    bool ownNamespace_ = false;
    std::string trouble_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The printer behind a raw queue: takes one connection at a time on a port
// of 127.0.0.1, as a network printer takes AppSocket jobs, and keeps what
// each one brought.
class SocketPrinter {
public:
    SocketPrinter();
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    int port() const { return port_; }
    // The jobs received so far, waiting up to `patience` for the count.
    std::vector<std::string> jobs(std::size_t count, std::chrono::seconds patience = std::chrono::seconds(30));

private:
    void serve();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> jobs_;
    std::thread thread_;
};

// A server that answers every request a byte at a time, one each interval,
// and gives up after so many bytes.
class DrippingServer {
public:
    DrippingServer(std::chrono::milliseconds interval, std::size_t bytes);
    ~DrippingServer();
    DrippingServer(const DrippingServer&) = delete;
    DrippingServer& operator=(const DrippingServer&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    void serve();

    std::chrono::milliseconds interval_;
    std::size_t bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Fails the test where the CUPS tests must run (CI=true), else skips it.
#define ERKP_NEED(condition, why)                                                \
    do {                                                                         \
        if (!(condition)) {                                                      \
            const char* ci = std::getenv("CI");                                  \
            if (ci != nullptr && std::string(ci) == "true") FAIL() << (why);     \
            GTEST_SKIP() << (why);                                               \
        }                                                                        \
    } while (false)

}  // namespace erkp::testing
