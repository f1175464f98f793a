// A plug-in file that cannot be loaded: it needs a function that no library
// provides, and the loader resolves every symbol when it opens a file.
extern "C" int TestRendererMissingFunction();

extern "C" __attribute__((visibility("default"))) int qzInitRendererSDK() { return TestRendererMissingFunction(); }
