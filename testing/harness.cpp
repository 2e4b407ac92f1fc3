#include "testing/harness.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "app/program.h"
#include "platform/cp437.h"

namespace erkp::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : previous_(fs::current_path()) {
    std::random_device random;
    for (;;) {
        path_ = fs::temp_directory_path() / ("erkp-test-" + std::to_string(random()));
        if (fs::create_directory(path_)) break;
    }
    fs::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::exists(std::string_view name) const { return fs::exists(path_ / name); }

std::filesystem::path makeDrive(const TempDir& dir) {
    fs::path drive = dir.path() / "drive";
    fs::create_directory(drive);
    return drive;
}

namespace {
constexpr uid_t kNobody = 65534;
}

Unprivileged::Unprivileged(const TempDir& dir) {
    if (::geteuid() != 0) return;
    if (::chown(dir.path().c_str(), kNobody, kNobody) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        throw std::runtime_error("cannot drop to user nobody");
    dropped_ = true;
}

Unprivileged::~Unprivileged() {
    if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}

ProgramRun::ProgramRun(std::optional<std::string_view> config) {
    if (config) dir.write("ERKP.CFG", *config);
}

Outcome ProgramRun::run() {
    try {
        return {true, erkp::run(services)};
    } catch (const platform::fake::ScriptExhausted&) {
        return {false, -1};
    }
}

std::string cp(std::string_view utf8) { return platform::fromUtf8(utf8); }

}  // namespace erkp::testing
