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

SHARED* g_shared = nullptr;
std::atomic<bool> g_boxesOver{false};  // before the page exists
pid_t g_parent = 0;                     // the program, while a box is asked for
thread_local bool t_showingBox = false;
std::once_flag g_installed;

// In every child the program forks; only a fork of the thread showing a
// box (its thread-local flag copied into the child) is changed.
void InChild()
{
    if (!t_showingBox || !g_shared)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_parent)
        _exit(1);  // the program ended before the signal was set
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    g_shared->child.store(getpid());
    if (g_shared->over.load())
        _exit(1);
}

void Install()
{
    void* page = mmap(nullptr, sizeof(SHARED), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return;
    g_shared = new (page) SHARED{};
    g_shared->over.store(g_boxesOver.load() ? 1 : 0);
    pthread_atfork(nullptr, nullptr, InChild);
}

}  // namespace

BOX_PROCESS_SCOPE::BOX_PROCESS_SCOPE()
{
    std::call_once(g_installed, Install);
    g_parent = getpid();
    t_showingBox = true;
}

BOX_PROCESS_SCOPE::~BOX_PROCESS_SCOPE()
{
    t_showingBox = false;
    // The child was waited for: its id is no one's any more. (An interrupt
    // between that wait and this store would signal an id the system has
    // not handed out again so soon.)
    if (g_shared)
        g_shared->child.store(0);
}

void EndBoxProcess()
{
    g_boxesOver.store(true);
    if (!g_shared)
        return;
    g_shared->over.store(1);
    const pid_t child = g_shared->child.load();
    if (child > 0)
        kill(child, SIGKILL);
}

bool BoxesAreOver() { return g_boxesOver.load(); }

}  // namespace platform
