#pragma once

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

namespace oqhost
{

/** While it lives, LeakSanitizer ignores what this thread allocates: Xlib's own
    allocations for a desktop window live in a library that JUCE unloads at shutdown,
    so they cannot be told apart from ours. */
struct IgnoreXlibAllocations
{
    IgnoreXlibAllocations() {}

#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
#endif
};

} // namespace oqhost
