// Runs the real program zant on a game folder and watches it: its log
// file, its exit status, what it wrote to standard error. The program can
// be run from where it was built, or from a program folder of its own that
// also holds an editor link library (copies of zant, the engine library
// and the test editor under the editor library's name).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_log.h"

struct PROGRAM_RUN {
    int exitStatus = -1;      // the program's status, or -1 when it did not end normally
    bool timedOut = false;
    std::string standardError;
};

// The status of a game that ended normally (its script quit, or it was asked to end).
constexpr int kNormalEndStatus = 0;

class PROGRAM_RUNNER {
public:
    // zant as built, or a copy beside the editor library.
    explicit PROGRAM_RUNNER(bool withEditor = false);
    // A copy of zant in a program folder of its own, with the engine library
    // and these libraries (each the built file and its name there).
    struct LIBRARY {
        std::string built;
        std::string name;
    };
    explicit PROGRAM_RUNNER(const std::vector<LIBRARY>& libraries);
    ~PROGRAM_RUNNER();

    // Runs zant on the folder with the environment given (added to the
    // current one); `until` is looked at every 20 ms and, once it holds,
    // `then` runs once (by default an interrupt is sent to the program: the
    // quit request of the system); the run is killed after the time-out.
    PROGRAM_RUN Run(const std::string& gameFolder, const std::vector<std::string>& environment,
                    std::function<bool()> until = nullptr, int timeoutSeconds = 60,
                    std::function<void(int processId)> then = nullptr);

    const std::string& ProgramPath() const { return m_program; }
    // Runs the program in a process group of its own, named by its id (as
    // a shell starts a job: Ctrl-C goes to the whole group).
    void SetOwnProcessGroup(bool own) { m_ownGroup = own; }

private:
    void MakeProgramFolder(const std::vector<LIBRARY>& libraries);

    std::string m_folder;  // the copied program's folder, empty when running the built one
    std::string m_program;
    bool m_ownGroup = false;
};

// The processes of a group that still run (a process ended but not yet
// reaped is not counted), as /proc lists them.
int RunningInProcessGroup(int group);

std::string ReadFile(const std::string& path);
