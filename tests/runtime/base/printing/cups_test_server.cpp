// The test scheduler (see cups_test_server.h).
#include "tests/runtime/base/printing/cups_test_server.h"

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Runs a private CUPS scheduler in a temporary folder and directs this process's CUPS client to
// it, so printing can be tested without a real printer. Start must succeed first; AddFilePrinter
// then creates queues that print into files, and SetDefault chooses one. Jobs finish in the
// background, so WaitForCompletedJobs comes before looking at output or LastJobTitle. Failures
// pass through Fail, which keeps the reason in m_error. The destructor stops the scheduler, but
// the environment variables changed by Start stay changed.
extern char** environ;

namespace {

// Every level is listed, parents too, because Start sets the access mode only on the folders named
// here.
const char* const kFolders[] = {"spool", "tmp", "state", "cache", "log", "ppd", "bin", "bin/daemon", "bin/filter", "home"};

// The host is only part of the queue's name; the connection itself goes to the socket chosen in
// Start.
std::string PrinterUri(const std::string& printer) { return "ipp://localhost/printers/" + printer; }

std::string Ppd(bool landscape)
{
    const char* size = landscape ? "842 595" : "595 842";
    // The order is left, bottom, right, top in points. The margins turn with the page: upright, 18
    // remain at the sides and 36 at top and bottom; in landscape it is the reverse.
    const char* area = landscape ? "36 18 806 577" : "18 36 577 806";
    // The cupsFilter2 line sends PNG data through the filter named passthrough, so that name must
    // match the script Start writes to bin/filter.
    return std::string("*PPD-Adobe: \"4.3\"\n"
                       "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
                       "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZTEST.PPD\"\n*Manufacturer: \"Test\"\n"
                       "*Product: \"(File Printer)\"\n*ModelName: \"File Printer\"\n*ShortNickName: \"File Printer\"\n"
                       "*NickName: \"File Printer\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                       "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
                       "*TTRasterizer: Type42\n"
                       "*cupsFilter2: \"image/png application/vnd.cups-raw 0 passthrough\"\n"
                       "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
                       "*DefaultPageSize: Test\n*PageSize Test/Test: \"<</PageSize[") +
           size +
           "]>>setpagedevice\"\n*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: Test\n*PageRegion Test/Test: \"<</PageSize[" +
           size +
           "]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: Test\n*ImageableArea Test/Test: \"" +
           area +
           "\"\n*DefaultPaperDimension: Test\n*PaperDimension Test/Test: \"" + size + "\"\n";
}

} // namespace

CUPS_TEST_SERVER::~CUPS_TEST_SERVER()
{
    // The check matters: kill with -1 would signal every process this user may signal, and 0 would
    // signal the whole process group.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waiting collects the child's exit status and makes sure it has ended before m_folder, a
        // member, is destroyed after this body.
        waitpid(m_pid, &status, 0);
    }
    cupsSetServer(nullptr);
}

std::string CUPS_TEST_SERVER::FindScheduler()
{
    for (const char* path : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd", "/sbin/cupsd"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

// Returns false so that callers can record the reason and fail in one expression.
bool CUPS_TEST_SERVER::Fail(const std::string& why)
{
    m_error = why;
    return false;
}

bool CUPS_TEST_SERVER::Start()
{
    const std::string scheduler = FindScheduler();
    if (scheduler.empty())
        return Fail("no cupsd");
    const std::string root = m_folder.path();
    // The scheduler started by root runs its filters as another user.
    chmod(root.c_str(), 0755);
    for (const char* folder : kFolders) {
        std::filesystem::create_directories(m_folder.File(folder));
        // The mode given at creation is reduced by the process's umask, so it is set again
        // explicitly.
        chmod(m_folder.File(folder).c_str(), 0755);
    }
    std::error_code ignored;
    // ServerBin points into this folder, so the scheduler looks here for the helper that starts
    // its filters. An error is ignored and Start goes on.
    std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", m_folder.File("bin/daemon/cups-exec"), ignored);
    // CUPS passes a filter the file name as its sixth argument, or leaves it out and sends the
    // data on standard input. The default "-" makes cat read standard input in that case.
    m_folder.Write("bin/filter/passthrough", "#!/bin/sh\nexec cat \"${6:--}\"\n");
    chmod(m_folder.File("bin/filter/passthrough").c_str(), 0755);
    m_socket = m_folder.File("cups.sock");
    // Listening on a socket file needs no network port. The open policy lets the administrative
    // requests below through without a password.
    m_folder.Write("cupsd.conf", "Listen " + m_socket +
                                     "\nLogLevel warn\nDefaultAuthType None\nBrowsing No\nWebInterface No\n"
                                     "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                     "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n</Policy>\n");
    // FileDevice must be on, or the scheduler refuses the file: devices of AddFilePrinter.
    // Everything it writes is moved below root, while DataDir still uses the installed data.
    m_folder.Write("cups-files.conf",
                   "FileDevice Yes\nServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                       "/tmp\nStateDir " + root + "/state\nCacheDir " + root + "/cache\nErrorLog " + root +
                       "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                       "/log/page_log\nPrintcap " + root + "/printcap\nDataDir /usr/share/cups\nServerBin " + root +
                       "/bin\n");

    // These strings have names so that the pointers in argv stay valid until the spawn.
    const std::string conf = m_folder.File("cupsd.conf"), files = m_folder.File("cups-files.conf");
    // -f keeps cupsd in the foreground. Otherwise it would fork and m_pid would name a parent that
    // soon exits.
    const char* argv[] = {scheduler.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawn(&m_pid, scheduler.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        // After a failed spawn the value of m_pid is unspecified, so it is reset to keep the
        // destructor from signalling another process.
        m_pid = -1;
        return Fail("cupsd did not start");
    }

    // This process's client goes to the scheduler, and only to it.
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    // Keeps the client from picking up the system's CUPS configuration, while the new HOME hides
    // the user's own saved options.
    setenv("CUPS_SERVERROOT", root.c_str(), 1);
    setenv("HOME", m_folder.File("home").c_str(), 1);
    // These two variables can name a default printer and would override the one chosen by
    // SetDefault.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    cupsSetServer(m_socket.c_str());
    // Up to 200 tries with 50 ms between them give about 10 seconds, plus whatever time the
    // connection attempts take.
    for (int tries = 0; tries < 200; ++tries) {
        if (http_t* http = httpConnect2(m_socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr)) {
            httpClose(http);
            return true;
        }
        int status = 0;
        // WNOHANG returns 0 while the child runs and its pid once it has ended. The child is then
        // already collected and its pid may be reused, so m_pid is cleared.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return Fail("cupsd ended: " + m_folder.Read("log/error_log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The child may still be running here; m_pid stays set so that the destructor stops it.
    return Fail("cupsd does not answer");
}

bool CUPS_TEST_SERVER::AddFilePrinter(const std::string& printer, const std::string& output, bool landscape)
{
    m_folder.Write(printer + ".ppd", Ppd(landscape));
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, ("file://" + File(output)).c_str());
    // A new queue starts out stopped and rejecting jobs, so both attributes are needed before
    // anything prints.
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // The CUPS call frees the request itself, so only the response is deleted here. The PPD goes
    // along as the request's file and has to be written first.
    ippDelete(cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, "/admin/", File(printer + ".ppd").c_str()));
    // Success covers a small range of codes ending at this one, including replies where some
    // attributes were ignored or replaced.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING || Fail(cupsLastErrorString());
}

bool CUPS_TEST_SERVER::SetDefault(const std::string& printer)
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING || Fail(cupsLastErrorString());
}

// The count covers all finished jobs since the scheduler started, not since this call: after two
// earlier jobs, waiting for one more takes a count of 3. CUPS also lists cancelled and aborted
// jobs as completed, so true does not prove that output was produced.
bool CUPS_TEST_SERVER::WaitForCompletedJobs(int count, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        cups_job_t* jobs = nullptr;
        // The null name and the 0 ask for the jobs of all printers and all users. An error returns
        // -1, which is below any positive count and leads to another try.
        const int done = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
        cupsFreeJobs(done, jobs);
        if (done >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Fail("jobs not completed: " + m_folder.Read("log/error_log"));
}

std::string CUPS_TEST_SERVER::LastJobTitle()
{
    cups_job_t* jobs = nullptr;
    const int done = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
    std::string title;
    int last = -1;
    // The scheduler numbers jobs upwards, so the highest id is the newest whatever the order of
    // the list. With no finished job the title stays empty.
    for (int i = 0; i < done; ++i)
        if (jobs[i].id > last) {
            last = jobs[i].id;
            // The title is copied because cupsFreeJobs releases the original, and a null title
            // becomes an empty one.
            title = jobs[i].title ? jobs[i].title : "";
        }
    cupsFreeJobs(done, jobs);
    return title;
}
