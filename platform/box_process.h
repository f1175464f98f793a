// The process that draws a message box. The video library draws its boxes
// in a child process of its own (a fork of the program, which waits for
// it): such a child must never outlive the program nor hold it once the
// game is asked to end.
//
// What always holds: a box's child gets SIGKILL when the thread that
// showed the box ends (with the process: the kernel's parent-death signal,
// set before the child draws anything, and a child whose parent ended
// before that ends at once); it takes SIGINT and SIGTERM as a plain
// process does (they end it, answering the box as unshown); an interrupt
// of the program ends a box that is showing (EndBoxProcess) and a box
// asked for after one is never drawn.
#pragma once

namespace platform {

// For the length of a scope on the thread that shows a box: a fork made by
// that thread is the box's child and is set up as above.
class BOX_PROCESS_SCOPE {
public:
    BOX_PROCESS_SCOPE();
    ~BOX_PROCESS_SCOPE();
    BOX_PROCESS_SCOPE(const BOX_PROCESS_SCOPE&) = delete;
    BOX_PROCESS_SCOPE& operator=(const BOX_PROCESS_SCOPE&) = delete;
};

// Ends the box's child that is showing, if any, for good: no box is drawn
// from now on. Safe in a signal handler (the interrupt's) and on any
// thread (the watchdog's, before it ends the process).
void EndBoxProcess();
// Whether EndBoxProcess was called: a box asked for now is not drawn.
bool BoxesAreOver();

}  // namespace platform
