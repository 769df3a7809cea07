// Preloaded into the application by a test: a name resolver that stops
// answering for "localhost", as one on the far side of a dropped route does.
// Each such lookup first leaves a mark (the file KORVANE_SILENT_RESOLVER_MARK
// names), so the test knows one is under way, then hangs for a minute.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result) {
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, "localhost") == 0) {
        if (const char *mark = std::getenv("KORVANE_SILENT_RESOLVER_MARK")) {
            const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        ::sleep(60);
    }
    return next(node, service, hints, result);
}
