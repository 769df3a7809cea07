#pragma once

// Defined when this build runs under AddressSanitizer. GCC says so with a
// macro of its own; clang only answers through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ADDRESS_SANITIZED 1
#endif
#endif
