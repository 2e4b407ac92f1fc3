/*
 * Makes lock requests fail by means of a seccomp filter, and runs a call under it in a child
 * process. A filter cannot be taken off again, so the child takes it on and the test process stays
 * as it was. The child's result travels back as its exit status, which outcome collects.
 */
#include "testing/posix/no_locks.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace erkp::testing {

bool refuseLocks() {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // The last two numbers of a jump say how many instructions to skip when it matches and when it
    // does not. A call other than fcntl skips 3 and lands on the final allow; fcntl goes on to
    // compare its command.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

pid_t startWithoutLocks(const std::function<int()>& call, int waitFor) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!refuseLocks()) ::_exit(kNoFilter);
    char go = 0;
    // A pipe closed without a byte reads 0, and the call is then not run.
    if (waitFor >= 0 && ::read(waitFor, &go, 1) != 1) ::_exit(kThrew);
    try {
        ::_exit(call());
    } catch (...) {
        ::_exit(kThrew);
    }
}

int outcome(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace erkp::testing
