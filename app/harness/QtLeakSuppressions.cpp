// Under AddressSanitizer: Qt keeps the images QML loaded (its pixmap cache) and the textures the
// scene graph made of them for the whole process and does not free them at exit, which the leak
// check would report on every run of the window. Qt is built without frame pointers, so the slow
// unwinder is needed for a leak's stack to reach the Qt function named here. Options given in
// ASAN_OPTIONS still win over these defaults.
#if defined(__SANITIZE_ADDRESS__)

extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:QQuickPixmap::load\n"
           "leak:QSGRenderContext::textureForFactory\n";
}

#endif
