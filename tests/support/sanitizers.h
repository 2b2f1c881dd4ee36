// Whether the code under test runs under a sanitizer, which needs far more
// address space than a memory limit leaves.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVATIX_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVATIX_UNDER_SANITIZER 1
#endif
#endif
