/*
 * Starts child processes, tracks them through a move-only handle and turns their endings into a
 * stored status. spawn_with() puts together the environment and file redirections, and spawn() and
 * run() build on it. wait_for_exit() polls for the ending and kill_and_reap() forces it; both
 * store the wait status, whose presence tells the other functions that the pid is already reaped.
 * Captured output goes to files in a lazily made scratch folder shared by the whole process, so it
 * has to be read before remove_scratch().
 */
#include "harness/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char **environ;

namespace xharness {

namespace {

struct scratch_folder {
    std::string path;
    bool made = false;
};
scratch_folder folder;

}  // namespace

std::string scratch() {
    if (!folder.made) {
        // A writable array, because mkdtemp() replaces the X's in place with the name it made.
        char templ[] = "/tmp/viewer-e2e-XXXXXX";
        if (!mkdtemp(templ))
            throw std::runtime_error(std::string("cannot make a scratch folder in /tmp: ") + strerror(errno));
        folder.path = templ;
        folder.made = true;
    }
    return folder.path;
}

bool has_scratch() { return folder.made; }

void remove_scratch() {
    if (!folder.made) return;
    std::error_code ignored;
    // Failures are ignored, and the folder is forgotten even if part of it remains.
    std::filesystem::remove_all(folder.path, ignored);
    folder = {};
}

// A file that cannot be opened reads as an empty string, so callers can poll for one that does not
// exist yet.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A final newline adds no empty entry, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

process::process(process &&other) noexcept
    : pid(other.pid),
      out_path(std::move(other.out_path)),
      err_path(std::move(other.err_path)),
      status(other.status),
      timed_out(other.timed_out) {
    // The source gives up the child here; otherwise its destructor would kill the process just
    // handed over.
    other.pid = -1;
    other.status.reset();
}

process &process::operator=(process &&other) noexcept {
    if (this != &other) {
        // The child held so far must be ended before its pid is overwritten, or nothing could reap
        // it afterwards.
        kill_and_reap(*this);
        pid = other.pid;
        out_path = std::move(other.out_path);
        err_path = std::move(other.err_path);
        status = other.status;
        timed_out = other.timed_out;
        other.pid = -1;
        other.status.reset();
    }
    return *this;
}

process::~process() { kill_and_reap(*this); }

std::string process::output() const { return out_path.empty() ? "" : slurp(out_path); }
std::string process::errors() const { return err_path.empty() ? "" : slurp(err_path); }

process spawn_with(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                   const std::string &tag, bool to_files, int out_fd) {
    // Keeps the files of children with the same tag apart: if the third start has tag "run", it
    // writes run-3.out and run-3.err.
    static int serial = 0;
    process p;
    ++serial;
    if (to_files) {
        if (out_fd < 0) p.out_path = scratch() + "/" + tag + "-" + std::to_string(serial) + ".out";
        p.err_path = scratch() + "/" + tag + "-" + std::to_string(serial) + ".err";
    }

    std::map<std::string, std::string> vars;
    for (char **e = environ; *e; ++e) {
        const std::string kv = *e;
        // Splits at the first '=' only, so "A=b=c" becomes A with the value "b=c".
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto &e : env) {
        if (e.second.empty())
            vars.erase(e.first);
        else
            vars[e.first] = e.second;
    }
    std::vector<std::string> kvs;
    for (const auto &v : vars) kvs.push_back(v.first + "=" + v.second);
    // These arrays point into argv and kvs, so kvs must be complete before its pointers are taken:
    // growing it later could move the strings.
    std::vector<char *> args, envp;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    for (const auto &kv : kvs) envp.push_back(const_cast<char *>(kv.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    if (to_files) {
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        if (out_fd < 0)
            posix_spawn_file_actions_addopen(&io, 1, p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&io, 2, p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&io, out_fd, 1);
    if (posix_spawnp(&p.pid, args[0], &io, nullptr, args.data(), envp.data()) != 0) {
        p.pid = -1;
        // Having a status but no pid, a failed start counts as ended: waits return at once and
        // nothing is signalled.
        p.status = 127 << 8;  // as wait reports exit(127)
    }
    posix_spawn_file_actions_destroy(&io);
    return p;
}

process spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
              const std::string &tag) {
    return spawn_with(argv, env, tag, true);
}

process run(const std::vector<std::string> &argv, double seconds, const std::map<std::string, std::string> &env,
            const std::string &tag) {
    process p = spawn(argv, env, tag);
    if (!wait_for_exit(p, seconds)) {
        p.timed_out = true;
        kill_and_reap(p);
    }
    return p;
}

std::map<std::string, std::string> viewer_env(const std::string &display, const std::string &tap) {
    std::map<std::string, std::string> env = {{"DISPLAY", display}};
    std::string preload = tap;
    // The colon is added only between two names: "a.so" and "b.so" give "a.so:b.so", and "b.so"
    // alone stays as it is.
    if (const char *more = std::getenv("VIEWER_TEST_PRELOAD"); more && *more)
        preload += (preload.empty() ? "" : ":") + std::string(more);
    if (!preload.empty()) env["LD_PRELOAD"] = preload;
    return env;
}

bool wait_for_exit(process &p, double seconds, rusage *use) {
    return wait_until(seconds, 10, [&] {
        int st = 0;
        // Once a status is stored the pid is not waited for again; `use` is filled only by the
        // call that reaps the child.
        if (!p.status && wait4(p.pid, &st, WNOHANG, use) == p.pid) p.status = st;
        return p.status.has_value();
    });
}

void terminate(process &p, double seconds) {
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (p.pid <= 0 || p.status) return;
    kill(p.pid, SIGTERM);
    if (!wait_for_exit(p, seconds)) kill_and_reap(p);
}

void kill_and_reap(process &p) {
    if (p.pid > 0 && !p.status) {
        // A killed process ends at once: only the kernel's tear-down is waited for. One we may not
        // signal (started through sudo) is given the time its own ending takes.
        int st = 0;
        if (kill(p.pid, SIGKILL) != 0)
            wait_for_exit(p, 5);
        else if (waitpid(p.pid, &st, 0) == p.pid)
            p.status = st;
    }
}

bool exited_with(const process &p, int code) {
    return p.status && WIFEXITED(*p.status) && WEXITSTATUS(*p.status) == code;
}

std::string describe(const process &p) {
    if (!p.status) return "still running";
    // Tested before the signal, since a run out of time also ended by SIGKILL and would otherwise
    // read "killed by signal 9".
    if (p.timed_out) return "killed when its time ran out, stderr: " + p.errors();
    if (WIFSIGNALED(*p.status))
        return "killed by signal " + std::to_string(WTERMSIG(*p.status)) + (WCOREDUMP(*p.status) ? " (core)" : "");
    return "exit status " + std::to_string(WEXITSTATUS(*p.status)) + ", stderr: " + p.errors();
}

}  // namespace xharness
