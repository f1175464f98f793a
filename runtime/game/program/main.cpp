// zant: the game runtime. `zant [GAME_FOLDER]` runs the game of the folder
// (the current one by default). Running out of memory outside the runs of
// scripts (which fail on their own) ends the program with one line, never
// with an uncaught exception.
#include <new>

#include "platform/thread.h"
#include "runtime/game/program/program_main.h"

int main(int argc, char** argv)
{
    try {
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        platform::ReportThreadFailure("the program ran out of memory: it ends\n");
        return 1;
    }
}
