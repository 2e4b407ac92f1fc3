#include "platform/cups/printer.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/cups/library.h"
#include "platform/failure.h"
#include "platform/posix/pipe_signal.h"

namespace erkp::platform {

using std::chrono::steady_clock;

namespace {

// How often a wait of libcups asks whether the request still has time.
constexpr std::chrono::milliseconds kWaitStep{250};
// How many queues that pass their jobs on are followed to the printer that prints.
constexpr int kFarthest = 4;

bool refusal(ipp_status_t status) { return status >= IPP_STATUS_REDIRECTION_OTHER_SITE; }

int failureOf(ipp_status_t status) {
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND:
        case IPP_STATUS_ERROR_GONE: return kDeviceUnavailable;
        // The queue is there but takes nothing now: the printer is not ready.
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        case IPP_STATUS_ERROR_BUSY:
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        case IPP_STATUS_ERROR_TEMPORARY:
        case IPP_STATUS_ERROR_TIMEOUT:
        case IPP_STATUS_ERROR_TOO_MANY_JOBS: return kDeviceTimeout;
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_ACCOUNT_INFO_NEEDED:
        case IPP_STATUS_ERROR_ACCOUNT_CLOSED:
        case IPP_STATUS_ERROR_ACCOUNT_LIMIT_REACHED:
        case IPP_STATUS_ERROR_ACCOUNT_AUTHORIZATION_FAILED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_INFO_NEEDED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_CLOSED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_LIMIT_REACHED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return kPermissionDenied;
        default: return kDeviceIoError;
    }
}

// libcups asks for a password on the terminal, which the screens own: a
// server that wants one refuses the job instead.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

std::string serverOf(const CupsLibrary& cups) {
    std::string name = cups.cupsServer();
    // A domain socket has no port.
    if (!name.empty() && name.front() != '/') name += ":" + std::to_string(cups.ippPort());
    return name;
}

std::string option(const CupsLibrary& cups, const cups_dest_t* dest, const char* name) {
    const char* value = cups.cupsGetOption(name, dest->num_options, dest->options);
    return value != nullptr ? value : "";
}

// Ends a request that runs past its deadline, however its answer trickles
// in: libcups waits afresh for every piece of an answer, so a server that
// drips a byte at a time never lets one of its waits run out.  At the
// deadline the connection is shut down, which ends any wait on it at once.
class Watchdog {
public:
    Watchdog() = default;
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        woken_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void arm(int fd, steady_clock::time_point deadline) {
        start();
        std::lock_guard lock(mutex_);
        fd_ = fd;
        deadline_ = deadline;
        armed_ = fd >= 0;
        fired_ = false;
        woken_.notify_one();
    }

    // Whether it shut the connection down since it was armed.
    bool disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        return fired_;
    }

private:
    void start() {
        if (thread_.joinable()) return;
        // No signal of the program's is taken on this thread.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            // Without it a silent server is still given up by libcups' own
            // waits; only a dripping one is not.
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void watch() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                woken_.wait(lock);
            } else if (steady_clock::now() < deadline_) {
                woken_.wait_until(lock, deadline_);
            } else {
                ::shutdown(fd_, SHUT_RDWR);
                fired_ = true;
                armed_ = false;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    std::thread thread_;
    int fd_ = -1;
    steady_clock::time_point deadline_;
    bool armed_ = false, fired_ = false, stop_ = false;
};

}  // namespace

// One connection to a server and, once created, the job on it.
struct CupsPrinter::Job {
    Job(const CupsLibrary& library, std::chrono::milliseconds waits) : cups(library), patience(waits) {}

    const CupsLibrary& cups;
    std::chrono::milliseconds patience;
    http_t* http = nullptr;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    int id = 0;
    bool raw = true;
    // A request ran out of patience.
    bool timedOut = false;
    // A refusal ended it: it takes no more of the printout.
    bool broken = false;
    steady_clock::time_point deadline;
    Watchdog watchdog;

    ~Job() {
        watchdog.disarm();
        if (info != nullptr) cups.cupsFreeDestInfo(info);
        if (dest != nullptr) cups.cupsFreeDests(1, dest);
        if (http != nullptr) cups.httpClose(http);
    }

    // Connects within the patience; false when there is no server to be had.
    bool connect(const char* host, int port, http_encryption_t encryption) {
        const auto start = steady_clock::now();
        deadline = start + patience;
        http = cups.httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, static_cast<int>(patience.count()),
                                 nullptr);
        if (http == nullptr) {
            timedOut = steady_clock::now() - start >= patience;
            return false;
        }
        cups.httpSetTimeout(http, std::chrono::duration<double>(std::min(patience, kWaitStep)).count(), keepWaiting,
                            this);
        return true;
    }

    // A request begins: it has the patience from now on, to its answer.
    void startRequest() {
        deadline = steady_clock::now() + patience;
        watchdog.arm(cups.httpGetFd(http), deadline);
    }

    // ... and it has ended: false when it ran out of patience or the
    // connection broke, whatever libcups says the last status was.
    bool endRequest() {
        if (watchdog.disarm()) timedOut = true;
        return !timedOut && cups.httpGetStatus(http) != HTTP_STATUS_ERROR;
    }

    // The queue as its jobs are named to the server.
    std::string printerUri() const {
        const char* uri = cups.cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
        return uri != nullptr ? uri : "ipp://localhost/";
    }

    // A request about a job of the server, as its owner.
    ipp_t* jobRequest(ipp_op_t operation, const std::string& printer, int job) const {
        ipp_t* request = cups.ippNewRequest(operation);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer.c_str());
        cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.cupsUser());
        return request;
    }
    ipp_t* jobRequest(ipp_op_t operation) const { return jobRequest(operation, printerUri(), id); }

    // Sends a request within the patience: the answer, or none when none came.
    ipp_t* ask(ipp_t* request) {
        startRequest();
        ipp_t* response = cups.cupsDoRequest(http, request, "/jobs/");
        if (endRequest()) return response;
        cups.ippDelete(response);
        return nullptr;
    }

    // Whether the answer says success, or the one failure the caller allows.
    bool succeeded(ipp_t* response, ipp_status_t allowed) const {
        if (response == nullptr) return false;
        const ipp_status_t status = cups.ippGetStatusCode(response);
        return !refusal(status) || status == allowed;
    }

    // Cancels a job of the server; false when the server did not answer.  A
    // job it no longer has, or has done with, needs no cancelling.
    bool cancelJob(const std::string& printer, int job) {
        ipp_t* response = ask(jobRequest(IPP_OP_CANCEL_JOB, printer, job));
        cups.ippDelete(response);
        return response != nullptr;
    }

    // Lets the held job print; a job the server did not hold prints anyway.
    bool release() {
        ipp_t* response = ask(jobRequest(IPP_OP_RELEASE_JOB));
        const bool released = succeeded(response, IPP_STATUS_ERROR_NOT_POSSIBLE);
        cups.ippDelete(response);
        return released;
    }

    // Whether the server has the job and has not dropped it, by its state:
    // false when the server did not say.  A job that is gone already was
    // purged once done, where the server keeps no history.
    bool stands(bool& dropped) {
        ipp_t* request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        ipp_t* response = ask(request);
        if (!succeeded(response, IPP_STATUS_ERROR_NOT_FOUND)) {
            cups.ippDelete(response);
            return false;
        }
        ipp_attribute_t* state = cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const int value = state != nullptr ? cups.ippGetInteger(state, 0) : 0;
        dropped = value == IPP_JSTATE_ABORTED || value == IPP_JSTATE_CANCELED;
        cups.ippDelete(response);
        return true;
    }

    static int keepWaiting(http_t*, void* job) {
        Job& self = *static_cast<Job*>(job);
        if (steady_clock::now() < self.deadline) return 1;
        self.timedOut = true;
        return 0;
    }
};

Takes whatItTakes(const PrinterTraits& printer) {
    const std::string& model = printer.makeAndModel;
    const std::string& device = printer.deviceUri;
    const std::string scheme = device.substr(0, device.find(':'));
    // CUPS's make and model of a queue without a driver, and of one that
    // passes its jobs on to another server as they are.
    if (model == "Local Raw Printer" || model == "Remote Printer") {
        if (scheme == "ipp" || scheme == "ipps" || scheme == "http" || scheme == "https") return Takes::FarEnd;
        // Another IPP printer that cannot be asked here.
        if (model == "Remote Printer" || (scheme == "dnssd" && device.find("._ipp") != std::string::npos))
            return Takes::Text;
        return Takes::Raw;
    }
    // A queue with a driver of its own draws text.
    if (!printer.formats) return Takes::Text;
    auto takes = [&](std::string_view format) {
        return std::find(printer.formats->begin(), printer.formats->end(), format) != printer.formats->end();
    };
    if (takes("text/plain")) return Takes::Text;
    if (takes("application/octet-stream") || takes("application/vnd.cups-raw")) return Takes::Raw;
    return Takes::Text;
}

CupsPrinter::CupsPrinter(std::string destination, std::unique_ptr<Printer> otherwise,
                         std::chrono::milliseconds patience, CupsLoader library)
    : destination_(std::move(destination)), otherwise_(std::move(otherwise)), patience_(patience), library_(library) {}

CupsPrinter::~CupsPrinter() { cancel(); }

std::string CupsPrinter::where() const {
    if (!destination_.empty()) return "CUPS queue \"" + destination_ + "\"";
    if (!defaultName_.empty()) return "the default CUPS queue \"" + defaultName_ + "\"";
    return "the default CUPS queue";
}

std::string CupsPrinter::noAnswer() const {
    return "the CUPS server at " + server_ + " did not answer within " + patienceText(patience_);
}

std::string CupsPrinter::takeRefusal() { return refusal_.take(); }

void CupsPrinter::refuse(int failure, std::string_view cause) { refusal_.raise(failure, where(), cause); }

void CupsPrinter::refused() {
    job_->broken = true;
    // A request the watchdog ended broke its connection: it timed out.
    job_->endRequest();
    const CupsLibrary& cups = job_->cups;
    if (job_->timedOut) refuse(kDeviceTimeout, noAnswer());
    if (cups.httpGetStatus(job_->http) == HTTP_STATUS_ERROR) {
        const int error = cups.httpError(job_->http);
        refuse(kDeviceIoError, "the connection to the CUPS server at " + server_ + " broke" +
                                   (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()));
    }
    const ipp_status_t status = cups.cupsLastError();
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND:
        case IPP_STATUS_ERROR_GONE: refuse(failureOf(status), "no such queue");
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: refuse(failureOf(status), "the queue is not accepting jobs");
        default: {
            const char* said = cups.cupsLastErrorString();
            refuse(failureOf(status), "the CUPS server at " + server_ + " refused the job (" +
                                          (said != nullptr ? said : "no reason given") + ")");
        }
    }
}

void CupsPrinter::begin(std::string_view title) {
    title_ = title;
    if (otherwise_) otherwise_->begin(title);
}

std::optional<PrinterTraits> CupsPrinter::askPrinter(const CupsLibrary& cups, const std::string& uri,
                                                     std::chrono::milliseconds patience) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (cups.httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                             sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    const bool secure = std::strcmp(scheme, "ipps") == 0 || std::strcmp(scheme, "https") == 0;
    Job far(cups, patience);
    if (!far.connect(host, port, secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED)) return std::nullopt;

    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    static const char* const wanted[] = {"device-uri", "document-format-supported", "printer-make-and-model"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    PipeSignalHeld held;
    held.raised();
    far.startRequest();
    ipp_t* response = cups.cupsDoRequest(far.http, request, resource);
    std::optional<PrinterTraits> traits;
    if (far.endRequest() && response != nullptr && !refusal(cups.ippGetStatusCode(response))) {
        traits.emplace();
        auto text = [&](const char* name, ipp_tag_t tag) {
            ipp_attribute_t* found = cups.ippFindAttribute(response, name, tag);
            const char* value = found != nullptr ? cups.ippGetString(found, 0, nullptr) : nullptr;
            return std::string(value != nullptr ? value : "");
        };
        traits->makeAndModel = text("printer-make-and-model", IPP_TAG_TEXT);
        traits->deviceUri = text("device-uri", IPP_TAG_URI);
        traits->formats.emplace();
        if (ipp_attribute_t* formats = cups.ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE))
            for (int i = 0; i < cups.ippGetCount(formats); ++i)
                if (const char* format = cups.ippGetString(formats, i, nullptr)) traits->formats->emplace_back(format);
    }
    cups.ippDelete(response);
    return traits;
}

// The format of the printout for the job's queue, asking the printers that
// it passes its jobs on to where it does.
bool CupsPrinter::takesRaw(const Job& job) const {
    PrinterTraits printer{option(job.cups, job.dest, "printer-make-and-model"),
                          option(job.cups, job.dest, "device-uri"), std::nullopt};
    for (int hop = 0; hop < kFarthest; ++hop) {
        const Takes takes = whatItTakes(printer);
        if (takes != Takes::FarEnd) return takes == Takes::Raw;
        std::optional<PrinterTraits> far = askPrinter(job.cups, printer.deviceUri, patience_);
        // Text, which every queue can print.
        if (!far) return false;
        printer = std::move(*far);
    }
    return false;
}

void CupsPrinter::open() {
    // Without libcups there is no server to be had.
    const CupsLibrary* cups = library_();
    if (cups == nullptr) {
        if (destination_.empty() && otherwise_) {
            elsewhere_ = true;
            return;
        }
        refuse(kDeviceUnavailable, "libcups is not installed");
    }
    // The server as the user has it now: CUPS may have been started or
    // pointed elsewhere since the last printout.
    cups->cupsSetServer(nullptr);
    cups->cupsSetPasswordCB2(noPassword, nullptr);
    const bool byDefault = destination_.empty();
    server_ = serverOf(*cups);
    defaultName_.clear();

    job_ = std::make_unique<Job>(*cups, patience_);
    if (!job_->connect(cups->cupsServer(), cups->ippPort(), cups->cupsEncryption())) {
        if (byDefault && otherwise_ && !job_->timedOut) {
            job_.reset();
            elsewhere_ = true;
            return;
        }
        job_->broken = true;
        if (job_->timedOut) refuse(kDeviceTimeout, noAnswer());
        refuse(kDeviceUnavailable, "no CUPS server at " + server_);
    }
    // Something cheap first, to know that the server answers at all: where
    // it does not, libcups's own lookup of the destination goes on to look
    // for it elsewhere, which takes far longer than the patience.
    job_->startRequest();
    cups->ippDelete(cups->cupsDoRequest(job_->http, cups->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    if (!job_->endRequest()) refused();
    std::erase_if(givenUp_, [&](const GivenUp& old) {
        return old.server == server_ && job_->cancelJob(old.printer, old.id);
    });
    if (job_->timedOut) refused();
    job_->startRequest();
    job_->dest = cups->cupsGetNamedDest(job_->http, byDefault ? nullptr : destination_.c_str(), nullptr);
    const bool answered = job_->endRequest();
    if (job_->dest == nullptr) {
        if (byDefault && otherwise_ && answered && cups->cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            job_.reset();
            elsewhere_ = true;
            return;
        }
        // Not found, or no answer that says why.
        if (answered && !refusal(cups->cupsLastError())) {
            job_->broken = true;
            refuse(kDeviceUnavailable, "no such queue");
        }
        refused();
    }
    if (byDefault && job_->dest->name != nullptr) defaultName_ = job_->dest->name;
    job_->raw = takesRaw(*job_);
    job_->startRequest();
    job_->info = cups->cupsCopyDestInfo(job_->http, job_->dest);
    if (!job_->endRequest() || job_->info == nullptr) refused();
    // Held until its document is whole and taken, so that a job given up
    // on never prints, even on a server that only stopped answering for a
    // while: the retry's sheet is the one that prints.
    char holdName[] = "job-hold-until", holdValue[] = "indefinite";
    cups_option_t hold{holdName, holdValue};
    job_->startRequest();
    const ipp_status_t created =
        cups->cupsCreateDestJob(job_->http, job_->dest, job_->info, &job_->id, title_.c_str(), 1, &hold);
    if (!job_->endRequest() || refusal(created)) refused();
    // The document's request lasts until its answer, in finish().
    job_->startRequest();
    if (cups->cupsStartDestDocument(job_->http, job_->dest, job_->info, job_->id, title_.c_str(),
                                    job_->raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT, 0, nullptr,
                                    1) != HTTP_STATUS_CONTINUE)
        refused();
    text_ = Utf8Printout();
}

void CupsPrinter::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // A server that goes away while the job is sent must not end the program.
    PipeSignalHeld held;
    held.raised();
    // After a refusal the printer is tried anew, as a port would be.
    if (job_ && job_->broken) cancel();
    if (!job_ && !elsewhere_) open();
    if (elsewhere_) {
        otherwise_->write(bytes);
        return;
    }
    std::string text;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t size = bytes.size();
    if (!job_->raw) {
        text = text_.convert(bytes);
        data = text.data();
        size = text.size();
    }
    if (size > 0 && job_->cups.cupsWriteRequestData(job_->http, data, size) != HTTP_STATUS_CONTINUE) refused();
}

void CupsPrinter::finish() {
    if (elsewhere_) {
        otherwise_->finish();
        elsewhere_ = false;
        return;
    }
    if (!job_) return;
    if (job_->broken) refuse(kDeviceIoError, "the job was cut short");
    PipeSignalHeld held;
    held.raised();
    const CupsLibrary& cups = job_->cups;
    const ipp_status_t status = cups.cupsFinishDestDocument(job_->http, job_->dest, job_->info);
    // libcups keeps the status of the last answer that came: a connection
    // that broke before this one's leaves it as it was.
    if (!job_->endRequest() || cups.httpGetStatus(job_->http) != HTTP_STATUS_OK || refusal(status)) refused();
    bool dropped = false;
    if (!job_->release() || !job_->stands(dropped)) refused();
    if (dropped) {
        job_->broken = true;
        refuse(kDeviceIoError, "the CUPS server dropped the job (aborted or cancelled)");
    }
    job_.reset();
}

void CupsPrinter::cancel() noexcept {
    if (elsewhere_) {
        otherwise_->cancel();
        elsewhere_ = false;
        return;
    }
    if (!job_) return;
    PipeSignalHeld held;
    held.raised();
    // The connection may be in the middle of the document, or no longer
    // answer: the job is cancelled over a fresh one, which has the patience
    // once more.  Where that gets no answer either, the job stays held,
    // printing nothing, and is cancelled when the server answers again.
    if (job_->id > 0) {
        try {
            const CupsLibrary& cups = job_->cups;
            const GivenUp job{server_, job_->printerUri(), job_->id};
            Job again(cups, patience_);
            if (!again.connect(cups.cupsServer(), cups.ippPort(), cups.cupsEncryption()) ||
                !again.cancelJob(job.printer, job.id))
                givenUp_.push_back(job);
        } catch (...) {
            // Held, it prints nothing.
        }
    }
    job_.reset();
}

}  // namespace erkp::platform
