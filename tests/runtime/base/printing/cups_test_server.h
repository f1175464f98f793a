// A CUPS scheduler of the test's own: cupsd started unprivileged on a
// local socket in a temporary folder, with printers whose device is a file
// (a filter of its own passes each job's document through unchanged), so
// that a test reads back exactly what was sent. The client library of this
// process is pointed at it (CUPS_SERVER, a home and a configuration folder
// of its own, so no lpoptions of the machine choose another default).
//
// What always holds: the scheduler runs from Start until the object goes;
// it is ended by its process id; nothing outside the folder is written.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

class CUPS_TEST_SERVER {
public:
    CUPS_TEST_SERVER() = default;
    ~CUPS_TEST_SERVER();
    CUPS_TEST_SERVER(const CUPS_TEST_SERVER&) = delete;
    CUPS_TEST_SERVER& operator=(const CUPS_TEST_SERVER&) = delete;

    // The scheduler's program, or empty when it is not installed.
    static std::string FindScheduler();
    // Starts the scheduler and waits until it answers; false (with the
    // reason in Error()) when it cannot.
    bool Start();
    // A printer writing its jobs to the file `name` of the folder, with a
    // page of 595 x 842 points (ISO A4) whose printable area lies 18 points
    // in from the left and right and 36 from the top and bottom; upright,
    // or turned a quarter (842 x 595, the margins turned with it).
    bool AddFilePrinter(const std::string& printer, const std::string& output, bool landscape);
    bool SetDefault(const std::string& printer);
    // Waits until `count` jobs are completed; false after the timeout.
    bool WaitForCompletedJobs(int count, int timeoutMs);
    // The title of the last completed job.
    std::string LastJobTitle();

    std::string File(const std::string& name) const { return m_folder.File(name); }
    const std::string& Socket() const { return m_socket; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& why);

    TempDir m_folder;
    std::string m_socket;
    std::string m_error;
    pid_t m_pid = -1;
};
