// A library that exports JNI_OnLoad, which libvemoCpp.so must not define: the exports
// check must reject it and name the symbol.
extern "C" __attribute__((visibility("default"))) int JNI_OnLoad(void*, void*) { return 0; }
