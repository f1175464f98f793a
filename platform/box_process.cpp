// The child process of a message box: the parent-death signal, plain
// signal handling, and the end of a box that an interrupt closes.
#include "platform/box_process.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace platform {
namespace {

// In a page shared with the box's child, so that each side sees what the
// other wrote: the child's process id while it runs, and whether boxes are
// over (an interrupt arrived). Each side writes its word and then reads
// the other's, sequentially consistent: either the child sees the boxes
// over and ends, or the interrupt sees the child and ends it.
struct SHARED {
    std::atomic<pid_t> child;
    std::atomic<int> over;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the shared words are touched in a signal handler and by two processes");

std::atomic<SHARED*> g_shared{nullptr};  // made once, read by the signal handler too
std::atomic<bool> g_boxesOver{false};  // before the page exists
pid_t g_parent = 0;                     // the program, while a box is asked for
thread_local bool t_showingBox = false;
std::once_flag g_installed;

// In every child the program forks; only a fork of the thread showing a
// box (its thread-local flag copied into the child) is changed.
void InChild()
{
    SHARED* shared = g_shared.load();
    if (!t_showingBox || !shared)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_parent)
        _exit(1);  // the program ended before the signal was set
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    shared->child.store(getpid());
    if (shared->over.load())
        _exit(1);
}

void Install()
{
    void* page = mmap(nullptr, sizeof(SHARED), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return;
    SHARED* shared = new (page) SHARED{};
    g_shared.store(shared);
    pthread_atfork(nullptr, nullptr, InChild);
}

}  // namespace

BOX_PROCESS_SCOPE::BOX_PROCESS_SCOPE()
{
    std::call_once(g_installed, Install);
    // An interrupt that came while the page was being made found none.
    if (SHARED* shared = g_shared.load(); shared && g_boxesOver.load())
        shared->over.store(1);
    g_parent = getpid();
    t_showingBox = true;
}

BOX_PROCESS_SCOPE::~BOX_PROCESS_SCOPE()
{
    t_showingBox = false;
    // The child was waited for: its id is no one's any more. (An interrupt
    // between that wait and this store would signal an id the system has
    // not handed out again so soon.)
    if (SHARED* shared = g_shared.load())
        shared->child.store(0);
}

void EndBoxProcess()
{
    g_boxesOver.store(true);
    SHARED* shared = g_shared.load();
    if (!shared)
        return;
    shared->over.store(1);
    const pid_t child = shared->child.load();
    if (child > 0)
        kill(child, SIGKILL);
}

bool BoxesAreOver() { return g_boxesOver.load(); }

}  // namespace platform
