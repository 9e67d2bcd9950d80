#include "program.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace xt {

namespace fs = std::filesystem;

Process::Process(const Options &options)
{
    drive::Launch launch;
    launch.program = options.argv.at(0);
    launch.args.assign(options.argv.begin() + 1, options.argv.end());
    launch.env = options.env;
    launch.cwd = options.cwd;
    launch.stdout_path = options.stdout_path;
    launch.stderr_path = options.stdout_path + ".stderr";
    program_ = drive::start_program(launch);
}

ProgramCommand &program_command()
{
    static ProgramCommand command;
    return command;
}

void ProgramTest::SetUp()
{
    display_ = test_display_name();
    x_ = std::make_unique<Connection>(display_);
    desktop_ = drive::open_desktop(display_, 10s);
    output_ = make_temp_dir("output");
    // The program of an earlier test may still be closing its window.
    ASSERT_TRUE(wait_for_windows_to_go()) << "a window of an earlier test is still open on " << display_;
}

bool ProgramTest::wait_for_windows_to_go() const
{
    const auto deadline = Clock::now() + 5s;
    while (!x_->windows_titled(window_title).empty() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return x_->windows_titled(window_title).empty();
}

void ProgramTest::TearDown()
{
    if (!x_) return;
    const bool failed = HasFailure();
    if (failed) {
        for (const auto &[name, image] : kept_) drive::write_picture(image, output_ / (name + ".png"));
        std::cerr << "kept for inspection: " << output_.string() << " (pictures, stdout of each run)\n";
        for (auto &run : runs_) std::cerr << "  started in " << run->cwd.string() << '\n';
    }
    runs_.clear();  // kills what is still running, so its window goes too
    if (!failed) fs::remove_all(output_);
    x_->windows_titled(window_title);  // round trip, so the server has processed every close
}

ProgramRun &ProgramTest::launch_run(const std::vector<std::string> &args,
                             const std::map<std::string, std::optional<std::string>> &env)
{
    const ProgramCommand &command = program_command();
    std::vector<std::string> argv = command.launcher;
    argv.push_back(command.program);
    argv.insert(argv.end(), args.begin(), args.end());
    auto run_env = command.env;
    run_env["DISPLAY"] = display_;
    for (const auto &[name, value] : env) run_env[name] = value;
    return launch_argv(std::move(argv), std::move(run_env));
}

ProgramRun &ProgramTest::launch_argv(std::vector<std::string> argv,
                                     std::map<std::string, std::optional<std::string>> env)
{
    Process::Options options;
    options.argv = std::move(argv);
    options.env = std::move(env);
    // A fresh start directory inside the test's output folder, so that it goes
    // with that folder when the test passes and stays beside the rest when it fails.
    const int launch = launches_++;
    fs::path cwd;
    if (next_cwd_) {
        cwd = *next_cwd_;
        next_cwd_.reset();
    } else {
        cwd = output_ / ("start" + std::to_string(launch));
        fs::create_directory(cwd);
    }
    options.cwd = cwd.string();
    options.stdout_path = (output_ / ("run" + std::to_string(launch) + ".stdout")).string();
    runs_.push_back(std::make_unique<ProgramRun>(options, cwd));
    return *runs_.back();
}

ProgramRun &ProgramTest::start(const std::vector<std::string> &args,
                        const std::map<std::string, std::optional<std::string>> &env)
{
    return wait_for_screen(launch_run(args, env));
}

ProgramRun &ProgramTest::start_other(const std::string &program)
{
    return wait_for_screen(launch_argv({program}, {{"DISPLAY", display_}}));
}

ProgramRun &ProgramTest::wait_for_screen(ProgramRun &run)
{
    try {
        run.window = drive::wait_for_whole_frame(*desktop_, 30s, &run.process.program());
    } catch (const drive::Failure &failure) {
        std::string differs;
        for (drive::WindowHandle window : desktop_->windows_titled(window_title)) {
            if (const auto screen = desktop_->capture(window)) {
                keep_for_failure(*screen, "never-ready");
                differs = "; " + drive::compare_with_reference(*screen, drive::load_reference(TOLVANE_REFERENCE_SCREEN));
            }
        }
        ADD_FAILURE() << failure.what() << differs;
        throw;
    }
    return run;
}

std::vector<std::string> ProgramTest::files_in(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool ProgramTest::wait_for_file(const fs::path &path, Millis timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // A file that is still being written may not be whole yet: wait for
        // its size to settle.
        std::error_code error;
        const auto size = fs::file_size(path, error);
        if (!error && size > 0) {
            std::this_thread::sleep_for(100ms);
            if (fs::file_size(path, error) == size && !error) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace xt

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto &command = xt::program_command();
    command.program = TOLVANE_PROGRAM_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) {
            command.program = arg.substr(std::strlen("--program="));
        } else if (arg.rfind("--xserver-state=", 0) == 0) {
            xt::xserver_state_path() = arg.substr(std::strlen("--xserver-state="));
        } else if (arg.rfind("--env=", 0) == 0 && arg.find('=', 6) != std::string::npos) {
            const auto equals = arg.find('=', 6);
            command.env[arg.substr(6, equals - 6)] = arg.substr(equals + 1);
        } else if (arg.rfind("--exit-limit-ms=", 0) == 0) {
            command.exit_limit = xt::Millis(std::stoi(arg.substr(std::strlen("--exit-limit-ms="))));
        } else if (arg.rfind("--launcher=", 0) == 0) {
            command.launcher.push_back(arg.substr(std::strlen("--launcher=")));
        } else {
            std::cerr << "unknown argument: " << arg << '\n';
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
