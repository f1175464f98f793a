// A plug-in for the loader tests: one export with a result that shows the
// call went through.
extern "C" __attribute__((visibility("default"))) int ProbeAdd(int a, int b) { return a + b; }
