/*
 * Lets tests call the entries of a tool library inside the test process and run whole programs as
 * child processes. An entry is looked up by name and gets a plain function as its message
 * callback. That function receives no context argument, so a file-level pointer names the host
 * whose messages it records. The run methods set this pointer for the length of the call and then
 * restore the previous one, which allows nested runs but not overlapping ones on several threads.
 * The child-process runner shares none of this state and collects output through temporary files.
 */
#include "tests/support/tool_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace test_support {

namespace {
ToolHost* activeHost = nullptr;

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

ToolHost::ToolHost(const std::string& libraryFile, const std::string& folder) {
    std::string path = folder + "/" + libraryFile;
    // RTLD_NOW resolves function symbols here, so a library with an unresolved one fails to load
    // with a text in error_ and not in the middle of a later call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = ::dlerror();
}

ToolHost::~ToolHost() {
    if (handle_) ::dlclose(handle_);
}

void* ToolHost::symbol(const std::string& name) const {
    return handle_ ? ::dlsym(handle_, name.c_str()) : nullptr;
}

VersionRecord ToolHost::version(unsigned char fill) const {
    VersionRecord record;
    // Bytes that getVersion leaves alone keep the fill value, so a test can tell them from written
    // ones. Without the entry, the record returns with just fill and size.
    std::memset(&record, fill, sizeof record);
    record.size = sizeof record;
    if (auto get = entry<GetVersionEntry>("getVersion")) get(&record);
    return record;
}

int ToolHost::callback(int severity, int number, const char* file, int line, const char* text,
                       int tool) {
    if (!activeHost) return 0;
    activeHost->messages_.push_back(
        {severity, number, file ? file : "", line, text ? text : "", tool});
    // The answer goes back through the text buffer itself, so the tool must pass a writable one of
    // at least LabelInputAnswerSize bytes. The message is recorded first and therefore keeps the
    // question. strncpy adds no terminator when the answer fills its limit, hence the explicit
    // zero.
    if (number == LabelInputRequest && text) {
        std::strncpy(const_cast<char*>(text), activeHost->labelAnswer_.c_str(),
                     LabelInputAnswerSize - 1);
        const_cast<char*>(text)[LabelInputAnswerSize - 1] = 0;
        return 1;
    }
    return 0;
}

int ToolHost::runHostEntry(const std::string& entryName, const std::string& commandLine) {
    auto run = entry<HostEntry>(entryName);
    if (!run) return -100000;
    ToolHost* previous = activeHost;
    activeHost = this;
    int result = run(commandLine.c_str(), &ToolHost::callback);
    activeHost = previous;
    return result;
}

int ToolHost::runLinkEntry(const std::string& entryName, const std::string& commandLine) {
    auto run = entry<LinkToolEntry>(entryName);
    if (!run) return -100000;
    std::vector<char> text(commandLine.begin(), commandLine.end());
    text.push_back('\0');
    ToolHost* previous = activeHost;
    activeHost = this;
    int result = run(
        text.data(), [](int32_t, const char*) -> int32_t { return 0; }, &ToolHost::callback);
    activeHost = previous;
    return result;
}

std::vector<int> ToolHost::numbers() const {
    std::vector<int> n;
    for (const ToolMessage& m : messages_) n.push_back(m.number);
    return n;
}

ProgramRun runProgramCaptured(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder,
                              const std::vector<std::string>& extraEnvironment) {
    ProgramRun run;
    static int counter = 0;
    std::string base =
        "/tmp/orvane-capture-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    std::string outName = base + ".out", errName = base + ".err";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    // "A=1" first drops an inherited "A=..." and is then appended, while "A" alone just drops it.
    // Matching on the name plus "=" leaves "AB=..." in place.
    for (const std::string& extra : extraEnvironment) {
        std::string name = extra.substr(0, extra.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (extra.find('=') != std::string::npos) env.push_back(extra);
    }
    // These pointers refer into the strings of env, so env must not change from here until the
    // spawn. The same holds for args and argv.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by signal 9 gives 128 + 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readWhole(outName);
    run.err = readWhole(errName);
    ::unlink(outName.c_str());
    ::unlink(errName.c_str());
    return run;
}

}  // namespace test_support
