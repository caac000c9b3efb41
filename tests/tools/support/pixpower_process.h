#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pixpower {

struct Ran {
    int status;          // the exit status, -1 when it did not exit
    std::string output;  // stdout and stderr together
};

// Runs `argv` (a full path first) with no shell in between; stdout goes to `stdoutPath`
// when one is given.
inline Ran runProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "") {
    int out[2];
    if (pipe(out) != 0) return Ran{-1, ""};
    fflush(nullptr);  // what the test printed must not reach the child's output
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (!stdoutPath.empty()) {
            const int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        }
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = -1;
    waitpid(child, &status, 0);
    return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace pixpower
