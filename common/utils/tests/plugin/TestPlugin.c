/* A tiny shared library for the library-loading tests. */
__attribute__((visibility("default"))) int MirovaTestPluginAnswer(void) { return 42; }
