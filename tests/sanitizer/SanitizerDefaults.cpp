// Run-time options of the sanitizer build, linked into every program of that build. Options
// given in the environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) still override them.

#define MIREO_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// intercept_tls_get_addr=0: the runtime's __tls_get_addr hook takes a dynamic TLS block that
// glibc allocated at offset 16 of a page for the header older glibc versions put before it, and
// reads a bogus range from the two words in front; LeakSanitizer's tracer then dies scanning it
// at exit ("Tracer caught signal 11"). The blocks are heap blocks reached from the thread's own
// TLS, so the leak check still sees what they point to.
MIREO_SANITIZER_HOOK const char* __asan_default_options()
{
    return "detect_leaks=1:strict_init_order=1:check_initialization_order=1:intercept_tls_get_addr=0";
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
