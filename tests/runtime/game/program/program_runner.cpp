// Running zant in tests.
#include "tests/runtime/game/program/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Builds a temporary program folder when one is needed, starts the program from it as a child
// process, and polls that child until it exits or its time runs out. The constructors settle the
// program path that each run uses, and the destructor removes the folder, so the runner must
// outlive its runs. Standard error travels through a temporary file, read back once the child has
// been reaped. A separate helper counts the live members of a process group from the process
// table.
extern char** environ;

namespace {

// Hard links where the file system allows, copies elsewhere.
void Place(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (error)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace

// A file that cannot be opened gives an empty string, so callers may poll for a log before it
// exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

PROGRAM_RUNNER::PROGRAM_RUNNER(bool withEditor)
{
    if (withEditor)
        MakeProgramFolder({{TEST_EDITOR_PATH, "libTethra.so"}});
    else
        m_program = ZANT_PATH;
}

PROGRAM_RUNNER::PROGRAM_RUNNER(const std::vector<LIBRARY>& libraries) { MakeProgramFolder(libraries); }

void PROGRAM_RUNNER::MakeProgramFolder(const std::vector<LIBRARY>& libraries)
{
    char folder[] = "/tmp/zant-program-XXXXXX";
    // mkdtemp writes the unique name into the array itself, which is why it is a local buffer and
    // not a string literal.
    m_folder = mkdtemp(folder) ? folder : "";
    Place(ZANT_PATH, m_folder + "/zant");
    Place(HALVEK_PATH, m_folder + "/" + std::filesystem::path(HALVEK_PATH).filename().string());
    for (const LIBRARY& library : libraries)
        Place(library.built, m_folder + "/" + library.name);
    m_program = m_folder + "/zant";
}

PROGRAM_RUNNER::~PROGRAM_RUNNER()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

PROGRAM_RUN PROGRAM_RUNNER::Run(const std::string& gameFolder, const std::vector<std::string>& environment,
                                std::function<bool()> until, int timeoutSeconds,
                                std::function<void(int processId)> then)
{
    PROGRAM_RUN run;
    char errorsName[] = "/tmp/zant-stderr-XXXXXX";
    const int errorsFile = mkstemp(errorsName);
    if (errorsFile >= 0)
        close(errorsFile);
    const std::string errors = errorsName;
    // The current environment, with the given variables in place of any of
    // the same name.
    std::vector<std::string> variables;
    // The name is what precedes the first '=': "A=1=2" gives "A".
    auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        for (const std::string& added : environment)
            replaced = replaced || nameOf(added) == nameOf(variable);
        if (!replaced)
            variables.push_back(variable);
    }
    for (const std::string& added : environment)
        variables.push_back(added);
    // These pointers refer into the strings of `variables`, which must not grow or change until
    // the spawn is done.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::string program = m_program;
    std::string folder = gameFolder;
    char* argv[] = {&program[0], &folder[0], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file, unlike a pipe, needs no reader while the child runs, so much output cannot block it.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (m_ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own id the group's id, which the kill of `-child` below relies
        // on.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns the defaults: status -1 and not timed out.
    if (spawned != 0)
        return run;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool interrupted = false;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, so the loop goes on to the deadline and
        // the condition.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_ownGroup ? -child : child, SIGKILL);
            // This wait blocks, but SIGKILL cannot be caught, and it reaps the child.
            waitpid(child, &status, 0);
            run.timedOut = true;
            break;
        }
        // Once the action has run, `until` is not called again; the loop then only waits for the
        // exit or the deadline.
        if (!interrupted && until && until()) {
            if (then)
                then(int(child));
            else
                kill(child, SIGINT);
            interrupted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit status, so -1 stays.
    if (!run.timedOut && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    run.standardError = ReadFile(errors);
    std::filesystem::remove(errors);
    return run;
}

int RunningInProcessGroup(int group)
{
    int running = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (command) state ppid pgrp ...": the command may hold blanks.
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        // The last ')' ends the command even if it holds one itself: "12 (a) b) S 1 40" leaves "S
        // 1 40", so state S, parent 1, group 40. A process gone since the listing reads as empty
        // and is skipped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        int parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X')
            ++running;
    }
    return running;
}
