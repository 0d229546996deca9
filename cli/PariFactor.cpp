#include "cli/PariFactor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <mutex>
#include <string>

// PARI's headers define short macros of their own; they come last.
#include <pari/pari.h>

namespace {

// Initial and largest size of the server's PARI stack. The sieve's tables for
// 50-digit numbers need a few MB; PARI grows the stack on demand up to the
// largest size, which is only reserved address space until it is used.
constexpr std::size_t kStackSize = std::size_t{8} << 20;
constexpr std::size_t kStackLimit = std::size_t{1} << 30;
// PARI's table of small primes, for its own trial division and curves.
constexpr ulong kPrimeLimit = 1UL << 20;
// factorint's flag that skips its rho and SQUFOF rounds: what reaches PARI
// has no prime factor below 10000, and the curves find the small ones that
// rho would (on 276's cofactors up to term 570, 15 % fewer instructions).
constexpr long kSkipRho = 4;
// How often a waiting client looks at its cancel flag.
constexpr int kCancelPollMs = 10;

// PARI's own messages (a warning when a stack grows, the text of an error
// caught here) must not reach anyone's streams: they go nowhere.
void Discard(char) {}
void Discard(const char*) {}
void Discard() {}
PariOUT Silent = {Discard, Discard, Discard};

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to a newline (dropped) into line; false at the end of the input
// or on an error.
bool ReadLine(int fd, std::string& pending, std::string& line) {
    for (;;) {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line.assign(pending, 0, end);
            pending.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// The primes of one decimal number, as decimal texts separated by blanks;
// empty when PARI reports an error.
std::string FactorText(const std::string& number) {
    // No C++ object may live inside the guarded block: a PARI error leaves
    // it by longjmp. The claims are copied off the stack before it is reset.
    const pari_sp top = avma;
    GEN factors = nullptr;
    pari_CATCH(CATCH_ALL) {
        factors = nullptr;
    }
    pari_TRY {
        factors = factorint(strtoi(number.c_str()), kSkipRho);
    }
    pari_ENDCATCH;
    std::string reply;
    if (factors != nullptr) {
        const GEN column = gel(factors, 1);
        for (long i = 1; i < lg(column); ++i) {
            if (i > 1) reply += ' ';
            reply += itostr(gel(column, i));
        }
    }
    set_avma(top);
    return reply;
}

// The server, a child process of its own. It starts PARI and then only forks
// workers, one at a time, so it stays alone with one thread and every worker
// starts from a copy of it. A worker announces itself with the line
// "worker <pid>" and then answers the parent's requests directly, one line of
// primes per number (empty when PARI reports an error), until the requests
// end; to cancel a factorisation the parent kills the worker, and the server
// forks the next one. Server and workers are alone with their pipes
// (standard streams on /dev/null, every other descriptor of the parent
// closed, so a sequence file's lock is not held here), leave Ctrl-C and
// SIGTERM to the parent, and end by themselves should the parent die.
volatile pid_t WatchedParent = 0;

// Ten times a second: is the parent still there?
void WatchParent(pid_t parent) {
    WatchedParent = parent;
    struct sigaction watch {};
    watch.sa_handler = [](int) {
        if (getppid() != WatchedParent) _exit(0);
    };
    sigemptyset(&watch.sa_mask);
    watch.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &watch, nullptr);
    const itimerval tenth{{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &tenth, nullptr);  // timers are not inherited by a fork
}

[[noreturn]] void Work(int requests, int replies) {
    WatchParent(getppid());
    std::string pending, number;
    if (WriteAll(replies, "worker " + std::to_string(getpid()) + "\n"))
        while (ReadLine(requests, pending, number))
            if (!WriteAll(replies, FactorText(number) + "\n")) break;
    pari_close();  // its copy of PARI's tables, for a memory checker's sake
    _exit(0);
}

[[noreturn]] void Serve(int requests, int replies, pid_t parent) {
    // The pipes become descriptors 3 and 4, everything above them is closed.
    const int in = fcntl(requests, F_DUPFD, 16), out = fcntl(replies, F_DUPFD, 16);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    requests = 3;
    replies = 4;
    dup2(in, requests);
    dup2(out, replies);
    close_range(5, ~0U, 0);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);  // a parent gone away is an end of input
    WatchParent(parent);

    pari_init_opts(kStackSize, kPrimeLimit, INIT_DFTm | INIT_noINTGMPm);
    paristack_setsize(kStackSize, kStackLimit);
    DEBUGMEM = 0;
    pariOut = &Silent;
    pariErr = &Silent;
    for (;;) {
        const pid_t worker = fork();
        if (worker == 0) Work(requests, replies);
        if (worker < 0) break;
        int status = 0;
        while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
        }
        // Only a worker the parent killed is followed by another; one that
        // ended by itself saw the end of the requests (or of its parent).
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) break;
    }
    pari_close();
    _exit(0);
}

// The parent's side. One server, started on first use (or earlier, see
// PariFactorStart) and kept for the following requests; a cancelled request
// kills its worker. At the end of the process the server's requests are
// closed and it is waited for.
class TClient {
public:
    ~TClient() {
        std::lock_guard<std::mutex> lock(mutex_);
        Stop();
    }

    void StartNow() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid_ < 0) Start();
    }

    // The reply to one request; false when cancelled or when the server failed.
    bool Ask(const std::string& number, std::string& reply, const std::atomic<bool>& cancelled) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid_ < 0 && !Start()) return false;
        if (worker_ < 0 && !AwaitWorker()) return Fail();
        if (!WriteAll(requests_, number + "\n")) return Fail();
        for (;;) {
            if (pending_.find('\n') != std::string::npos) {
                ReadLine(replies_, pending_, reply);
                return !cancelled;
            }
            pollfd ready{replies_, POLLIN, 0};
            if (cancelled && poll(&ready, 1, 0) == 0) {
                // Still at work: its server forks the next worker, whose
                // first line tells where the answers go on.
                ::kill(worker_, SIGKILL);
                worker_ = -1;
                return false;
            }
            const int n = poll(&ready, 1, kCancelPollMs);
            if (n < 0 && errno != EINTR) return Fail();
            if (n <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(replies_, buffer, sizeof buffer);
            if (got <= 0) return Fail();
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    bool Start() {
        int toServer[2], fromServer[2];
        if (pipe2(toServer, O_CLOEXEC) != 0) return false;
        if (pipe2(fromServer, O_CLOEXEC) != 0) {
            close(toServer[0]);
            close(toServer[1]);
            return false;
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) Serve(toServer[0], fromServer[1], parent);
        close(toServer[0]);
        close(fromServer[1]);
        if (pid < 0) {
            close(toServer[1]);
            close(fromServer[0]);
            return false;
        }
        pid_ = pid;
        requests_ = toServer[1];
        replies_ = fromServer[0];
        pending_.clear();
        return true;
    }

    // The next worker's "worker <pid>" line. What a killed worker had begun
    // to write before it stands in front of it and is dropped.
    bool AwaitWorker() {
        std::string line;
        while (ReadLine(replies_, pending_, line)) {
            const std::size_t at = line.rfind("worker ");
            if (at == std::string::npos) continue;
            worker_ = static_cast<pid_t>(std::atol(line.c_str() + at + 7));
            return worker_ > 0;
        }
        return false;
    }

    bool Fail() {
        if (worker_ > 0) ::kill(worker_, SIGKILL);
        worker_ = -1;
        Stop();
        return false;
    }

    // Ends the server (its worker sees the end of the requests, then the
    // server does) and waits for it.
    void Stop() {
        if (pid_ < 0) return;
        close(requests_);
        close(replies_);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        worker_ = -1;
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    pid_t worker_ = -1;
    int requests_ = -1, replies_ = -1;
    std::string pending_;
};

TClient Client;

}  // namespace

void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes, const std::atomic<bool>& cancelled) {
    primes.clear();
    std::string text, reply;
    BigToDecimal(n, text);
    if (!Client.Ask(text, reply, cancelled)) return;
    for (std::size_t pos = 0; pos < reply.size();) {
        std::size_t end = reply.find(' ', pos);
        if (end == std::string::npos) end = reply.size();
        primes.emplace_back();
        BigFromDecimal(reply.substr(pos, end - pos), primes.back());
        pos = end + 1;
    }
}

void PariFactorStart() { Client.StartNow(); }

void PariFactor(const TBigInt& n, std::vector<TBigInt>& primes) {
    const std::atomic<bool> never{false};
    PariFactor(n, primes, never);
}
