// Under AddressSanitizer, in talver-cli-play only: Qt's network thread makes OpenSSL state of its
// own (the thread's random generators, its error queue) that is still held when the process
// ends, and the leak check would report it on some runs of `lobby` and `play --services`.
// OpenSSL is built without frame pointers, so a leak's stack ends in libcrypto itself: what
// OpenSSL allocated is not reported here. The networking layer's own tests check the DTLS code
// for leaks without this.
#if defined(__SANITIZE_ADDRESS__)

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so.3\n";
}

#endif
