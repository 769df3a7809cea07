#include "Services/ChildStart.h"

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_CHILD_STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_CHILD_STACK_SANITIZED 1
#endif
#endif
#if defined(KORVANE_CHILD_STACK_SANITIZED)
#include <sanitizer/asan_interface.h>
#endif

namespace korvane {

namespace {

// Enough for the child's few calls before exec, with room for a sanitizer's
// larger frames.
constexpr size_t kChildStackBytes = 256 * 1024;

} // namespace

pid_t startChildSharingMemory(int (*body)(void *), void *argument) {
    void *stack =
        ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        return -1;
    }
    // Blocked here, blocked in the child from its first instruction: a signal
    // must not run one of our handlers on the child's stack, in our memory.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid =
        ::clone(body, static_cast<char *>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, argument);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#if defined(KORVANE_CHILD_STACK_SANITIZED)
    // The child left its frames marked in the shadow memory we share; the
    // next mapping at this address must not inherit them.
    ASAN_UNPOISON_MEMORY_REGION(stack, kChildStackBytes);
#endif
    ::munmap(stack, kChildStackBytes);
    errno = cloneError;
    return pid;
}

void restoreDefaultSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::sigaction(sig, &byDefault, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace korvane
