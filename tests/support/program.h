// A test fixture that starts the program under test on the tests' X server
// and cleans up after it: every process it started is gone when a test ends.
#pragma once

#include "core/cases.h"
#include "x_helpers.h"

#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace xt {

using drive::Exit;
using drive::read_picture;

// A process a test started, through the driver's own process handling:
// killed, with its process group, when the test is done with it.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;
        std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
        std::string cwd;
        std::string stdout_path;  // standard error goes beside it (.stderr)
    };
    explicit Process(const Options &options);
    pid_t pid() const { return static_cast<pid_t>(program_->pid()); }
    bool group_has_processes() const { return program_->leaves_processes(); }
    std::optional<Exit> wait_for_exit(Millis timeout) { return program_->wait_for_exit(timeout); }
    std::optional<Exit> exit() { return program_->exit(); }
    std::string stdout_text() const { return program_->stdout_text(); }
    std::string stderr_text() const { return program_->stderr_text(); }
    drive::Program &program() { return *program_; }

private:
    std::unique_ptr<drive::Program> program_;
};

// The program under test, and what runs it (empty, or an emulator such as Wine).
struct ProgramCommand {
    std::string program;
    std::vector<std::string> launcher;
    std::map<std::string, std::optional<std::string>> env;  // for every run
    // How soon after ESC or the close control the process must have ended.
    Millis exit_limit{2000};
};
ProgramCommand &program_command();

struct ProgramRun {
    explicit ProgramRun(const Process::Options &options, std::filesystem::path dir)
        : process(options), cwd(std::move(dir)) {}
    Process process;
    std::filesystem::path cwd;  // the directory the program started in
    WindowId window = 0;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const Connection &x() const { return *x_; }
    // The same display as the driver's core sees it, for its waits.
    drive::Desktop &desktop() const { return *desktop_; }
    const std::string &display_name() const { return display_; }

    // Starts the program with these arguments and environment changes.
    ProgramRun &launch_run(const std::vector<std::string> &args = {},
                    const std::map<std::string, std::optional<std::string>> &env = {});
    Process &launch(const std::vector<std::string> &args = {},
                    const std::map<std::string, std::optional<std::string>> &env = {})
    {
        return launch_run(args, env).process;
    }
    // Starts it and waits until its window shows the whole screen.
    ProgramRun &start(const std::vector<std::string> &args = {},
               const std::map<std::string, std::optional<std::string>> &env = {});
    // The same for another program with that window, run directly on the
    // tests' display (no launcher, none of the command's environment).
    ProgramRun &start_other(const std::string &program);
    // The test's own folder: removed when the test passes, kept and named when
    // it fails.
    const std::filesystem::path &output_folder() const { return output_; }
    // The next run starts in this directory instead of a fresh empty one.
    void start_next_in(std::filesystem::path dir) { next_cwd_ = std::move(dir); }
    // Ends the runs so far (killing any still running) before starting another.
    void forget_runs() { runs_.clear(); }
    // Waits until no window titled as the program's is open (5 s at most),
    // so that the next one cannot be taken for it; whether none is.
    bool wait_for_windows_to_go() const;

    void keep_for_failure(const Image &image, const std::string &name) { kept_[name] = image; }
    static bool wait_for_file(const std::filesystem::path &path, Millis timeout);
    // The names of the files in a directory, sorted.
    static std::vector<std::string> files_in(const std::filesystem::path &dir);

private:
    ProgramRun &launch_argv(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env);
    ProgramRun &wait_for_screen(ProgramRun &run);

    std::unique_ptr<Connection> x_;
    std::unique_ptr<drive::Desktop> desktop_;
    std::string display_;
    std::filesystem::path output_;
    std::vector<std::unique_ptr<ProgramRun>> runs_;
    std::map<std::string, Image> kept_;
    std::optional<std::filesystem::path> next_cwd_;
    int launches_ = 0;
};

}  // namespace xt
