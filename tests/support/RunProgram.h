#pragma once
// Runs a program as a test's child, its output and errors read together until every holder of
// them has closed them (as CTest reads a test's), and tells how it ended.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace runprogram {

struct Ended {
    int status = -1;      // exit status, or 128 + the signal that ended it; -1 when it did not start
    std::string output;   // standard output and errors together
    double seconds = 0;   // from the start until the output was closed and the program waited for
};

// `argv` is the program and its arguments; `env` the whole environment (Environment() gives this
// process's own).
inline Ended Run(std::vector<std::string> argv, std::vector<std::string> env)
{
    Ended r;
    int fds[2];
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return r;
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// This process's environment, but for the variables named in `drop` (NAME, without "=").
inline std::vector<std::string> Environment(const std::vector<std::string>& drop = {})
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool dropped = false;
        for (const std::string& d : drop)
            dropped = dropped || entry.rfind(d + "=", 0) == 0;
        if (!dropped)
            env.push_back(entry);
    }
    return env;
}

}  // namespace runprogram
