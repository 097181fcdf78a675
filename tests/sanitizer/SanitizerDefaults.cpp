// Run-time options of the sanitizer build, linked into every program of that build. Options
// given in the environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still override them.

#define MIREO_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

MIREO_SANITIZER_HOOK const char* __asan_default_options()
{
    return "detect_leaks=1:strict_init_order=1:check_initialization_order=1";
}

// Leaks inside third-party libraries only; see the file for each entry's reason.
MIREO_SANITIZER_HOOK const char* __lsan_default_options()
{
    return "suppressions=" MIREO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

MIREO_SANITIZER_HOOK const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
