// The built aliquot-cli as a child process: its standard output and error
// gathered through pipes (or standard output sent to a path), the exit status
// or the signal that ended it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/EndLine.h"

extern char** environ;

struct TCliResult {
    int exitStatus = -1;  // -1: did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out, err;
};

// Spawn attributes under which the child starts with every signal at its
// default action, whatever this process ignores or handles.
inline void InitDefaultSignalAttributes(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
}

// Runs program with args; onErr sees the standard error gathered so far
// after every read (and every 10 ms) and may signal the child. With outPath, standard output
// goes to that file (e.g. /dev/full) instead of a pipe; with cwd the child
// starts in that directory. The child starts with every signal at its
// default action.
inline TCliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::function<void(pid_t, const std::string&)>& onErr = nullptr,
                             const std::string& outPath = "", const std::string& cwd = "") {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outPath.empty())
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawnattr_t attributes;
    InitDefaultSignalAttributes(attributes);
    std::vector<std::string> argv0{program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) throw std::runtime_error("spawn");

    TCliResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // Every 10 ms at least, so that onErr can also watch for what the
        // child does elsewhere (a file growing) while it writes nothing here.
        if (poll(fds, 2, 10) == 0) {
            if (onErr) onErr(pid, result.err);
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            if (i == 1 && onErr) onErr(pid, result.err);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

#ifdef ALIQUOT_CLI
// The built aliquot-cli.
inline TCliResult RunCli(const std::vector<std::string>& args,
                         const std::function<void(pid_t, const std::string&)>& onErr = nullptr,
                         const std::string& outPath = "", const std::string& cwd = "") {
    return RunProgram(ALIQUOT_CLI, args, onErr, outPath, cwd);
}
#endif
