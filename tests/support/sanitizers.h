#pragma once
// DAYBERN_SANITIZED is defined in a build under AddressSanitizer (GCC's and
// clang's ways of saying so), for tests whose work or checks differ there.

#if defined(__SANITIZE_ADDRESS__)
#define DAYBERN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAYBERN_SANITIZED 1
#endif
#endif
