#include "platform/cups/printer.h"

#include <cstring>
#include <utility>

#include "platform/cups/library.h"
#include "platform/failure.h"
#include "platform/posix/pipe_signal.h"

namespace erkp::platform {

using std::chrono::steady_clock;

namespace {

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

// A queue without a driver, by the make and model CUPS gives a queue that
// has no PPD.
bool isRaw(const CupsLibrary& cups, const cups_dest_t* dest) {
    const char* model = cups.cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
    return model != nullptr && (std::strcmp(model, "Local Raw Printer") == 0 || std::strcmp(model, "Remote Printer") == 0);
}

}  // namespace

// One connection to the server and, once created, the job on it.
struct CupsPrinter::Job {
    explicit Job(const CupsLibrary& library) : cups(library) {}

    const CupsLibrary& cups;
    http_t* http = nullptr;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    int id = 0;
    bool raw = true;
    // A wait on the server ran out of patience.
    bool timedOut = false;
    // A refusal ended it: it takes no more of the printout.
    bool broken = false;

    ~Job() {
        if (info != nullptr) cups.cupsFreeDestInfo(info);
        if (dest != nullptr) cups.cupsFreeDests(1, dest);
        if (http != nullptr) cups.httpClose(http);
    }

    // Connects within the patience; false when there is no server to be had.
    bool connect(std::chrono::milliseconds patience) {
        auto start = steady_clock::now();
        http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                            static_cast<int>(patience.count()), nullptr);
        if (http == nullptr) {
            timedOut = steady_clock::now() - start >= patience;
            return false;
        }
        cups.httpSetTimeout(http, std::chrono::duration<double>(patience).count(), giveUp, this);
        return true;
    }

    static int giveUp(http_t*, void* job) {
        static_cast<Job*>(job)->timedOut = true;
        return 0;
    }
};

CupsPrinter::CupsPrinter(std::string destination, std::unique_ptr<Printer> otherwise,
                         std::chrono::milliseconds patience, CupsLoader library)
    : destination_(std::move(destination)), otherwise_(std::move(otherwise)), patience_(patience), library_(library) {}

CupsPrinter::~CupsPrinter() { cancel(); }

void CupsPrinter::begin(std::string_view title) {
    title_ = title;
    if (otherwise_) otherwise_->begin(title);
}

// Its refusals are told by their failure alone.
std::string CupsPrinter::takeRefusal() { return {}; }

void CupsPrinter::refused() {
    job_->broken = true;
    bool timedOut = job_->timedOut;
    ipp_status_t status = job_->cups.cupsLastError();
    throw Failure(timedOut ? kDeviceTimeout : failureOf(status));
}

void CupsPrinter::open() {
    // Without libcups there is no server to be had.
    const CupsLibrary* cups = library_();
    if (cups == nullptr) {
        if (destination_.empty() && otherwise_) {
            elsewhere_ = true;
            return;
        }
        throw Failure(kDeviceUnavailable);
    }
    // The server as the user has it now: CUPS may have been started or
    // pointed elsewhere since the last printout.
    cups->cupsSetServer(nullptr);
    cups->cupsSetPasswordCB2(noPassword, nullptr);
    const bool byDefault = destination_.empty();

    job_ = std::make_unique<Job>(*cups);
    if (!job_->connect(patience_)) {
        if (byDefault && otherwise_ && !job_->timedOut) {
            job_.reset();
            elsewhere_ = true;
            return;
        }
        job_->broken = true;
        throw Failure(job_->timedOut ? kDeviceTimeout : kDeviceUnavailable);
    }
    // Something cheap first, to know that the server answers at all: where
    // it does not, libcups's own lookup of the destination goes on to look
    // for it elsewhere, which takes far longer than the patience.
    cups->ippDelete(cups->cupsDoRequest(job_->http, cups->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    if (job_->timedOut) refused();
    job_->dest = cups->cupsGetNamedDest(job_->http, byDefault ? nullptr : destination_.c_str(), nullptr);
    if (job_->dest == nullptr) {
        if (byDefault && otherwise_ && !job_->timedOut && cups->cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            job_.reset();
            elsewhere_ = true;
            return;
        }
        // Not found, or no answer that says why.
        if (!job_->timedOut && !refusal(cups->cupsLastError())) {
            job_->broken = true;
            throw Failure(kDeviceUnavailable);
        }
        refused();
    }
    job_->raw = isRaw(*cups, job_->dest);
    job_->info = cups->cupsCopyDestInfo(job_->http, job_->dest);
    if (job_->info == nullptr) refused();
    if (refusal(cups->cupsCreateDestJob(job_->http, job_->dest, job_->info, &job_->id, title_.c_str(), 0, nullptr))) refused();
    if (cups->cupsStartDestDocument(job_->http, job_->dest, job_->info, job_->id, title_.c_str(),
                              job_->raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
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
    if (job_->broken) throw Failure(kDeviceIoError);
    PipeSignalHeld held;
    held.raised();
    if (refusal(job_->cups.cupsFinishDestDocument(job_->http, job_->dest, job_->info))) refused();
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
    // The connection may be in the middle of the document: the job is
    // cancelled over a fresh one.  A server that stopped answering is not
    // waited for twice; it drops the unfinished job on its own.
    if (job_->id > 0 && !job_->timedOut) {
        Job again(job_->cups);
        if (again.connect(patience_)) again.cups.cupsCancelDestJob(again.http, job_->dest, job_->id);
    }
    job_.reset();
}

}  // namespace erkp::platform
