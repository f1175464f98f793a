// zant: the game runtime. `zant [GAME_FOLDER]` runs the game of the folder
// (the current one by default).
#include "runtime/app/program/program_main.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
