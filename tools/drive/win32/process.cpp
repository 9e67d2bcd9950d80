// The program under test on Windows: started suspended in a job that ends it
// and everything it starts when the driver goes, with its output in files.
#include "core/desktop.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

namespace drive {
namespace {

namespace fs = std::filesystem;

// Read at once: building the message may change what GetLastError says.
std::string error_text(DWORD error, const std::string &what)
{
    return what + ": Windows error " + std::to_string(error);
}

// Quoted as the C runtime splits a command line back into argv.
std::wstring quoted(const std::wstring &arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Set in the driver's own environment, which the program inherits. Under
// Wine this is the program's Windows environment only: the host's OpenGL
// there reads the Unix environment the driver itself started with, so its
// settings (Mesa's) must be in that one.
void apply_environment(const std::map<std::string, std::optional<std::string>> &env)
{
    for (const auto &[name, value] : env) {
        const std::wstring wide_name = path_of_utf8(name).wstring();
        const BOOL done = value ? SetEnvironmentVariableW(wide_name.c_str(), path_of_utf8(*value).wstring().c_str())
                                : SetEnvironmentVariableW(wide_name.c_str(), nullptr);
        // Removing what is not there is no fault.
        const DWORD code = GetLastError();
        if (!done && (value || code != ERROR_ENVVAR_NOT_FOUND)) {
            fail(error_text(code, "cannot set " + name + " in the environment"));
        }
    }
}

std::string read_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf.push_back(text[i]);
    }
    return lf;
}

class Win32Program : public Program {
public:
    explicit Win32Program(const Launch &launch) : stdout_path_(launch.stdout_path), stderr_path_(launch.stderr_path)
    {
        apply_environment(launch.env);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        std::vector<HANDLE> files;
        auto open = [&](const fs::path &path, DWORD access, DWORD disposition) {
            HANDLE file = CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                const DWORD code = GetLastError();
                const std::string error = error_text(code, "cannot open " + utf8_of(path));
                for (HANDLE opened : files) CloseHandle(opened);
                fail(error);
            }
            files.push_back(file);
            return file;
        };
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        // An empty path: the driver's own output, which the program inherits.
        auto output = [&](const fs::path &path, DWORD own) {
            if (!path.empty()) return open(path, GENERIC_WRITE, CREATE_ALWAYS);
            HANDLE copy = nullptr;
            if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(own), GetCurrentProcess(), &copy, 0, TRUE,
                                 DUPLICATE_SAME_ACCESS))
                return GetStdHandle(own);  // none to inherit: the program has none either
            files.push_back(copy);
            return copy;
        };
        startup.hStdOutput = output(stdout_path_, STD_OUTPUT_HANDLE);
        // One file for both (the log, as a shell's 2>&1 makes it): one handle.
        startup.hStdError = !stderr_path_.empty() && stderr_path_ == stdout_path_ ? startup.hStdOutput
                                                                                 : output(stderr_path_, STD_ERROR_HANDLE);
        startup.hStdInput = open(L"NUL", GENERIC_READ, OPEN_EXISTING);

        // A launcher is found on PATH as the command line's first word.
        std::wstring command;
        for (const auto &word : launch.launcher) command += quoted(path_of_utf8(word).wstring()) + L" ";
        command += quoted(launch.program.wstring());
        for (const auto &arg : launch.args) command += L" " + quoted(path_of_utf8(arg).wstring());
        const std::wstring application = launch.program.wstring();

        job_ = CreateJobObjectW(nullptr, nullptr);
        if (job_) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            // DIE_ON_UNHANDLED_EXCEPTION: every process of the job crashes
            // without the error-reporting dialog, even one that sets its own
            // error mode (JOBOBJECT_BASIC_LIMIT_INFORMATION's documentation).
            limits.BasicLimitInformation.LimitFlags =
                JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
            SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
        PROCESS_INFORMATION info{};
        // Suspended until it is in the job, so that nothing it starts escapes.
        const BOOL started = CreateProcessW(launch.launcher.empty() ? application.c_str() : nullptr, command.data(),
                                            nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                            launch.cwd.empty() ? nullptr : launch.cwd.wstring().c_str(), &startup,
                                            &info);
        const DWORD code = GetLastError();
        const std::string error = error_text(code, "cannot start " + utf8_of(launch.program));
        for (HANDLE file : files) CloseHandle(file);
        if (!started) {
            if (job_) CloseHandle(job_);
            fail(error);
        }
        if (job_ && !AssignProcessToJobObject(job_, info.hProcess)) {
            CloseHandle(job_);
            job_ = nullptr;
        }
        ResumeThread(info.hThread);
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        pid_ = info.dwProcessId;
    }
    ~Win32Program() override
    {
        if (!exit()) kill();
        CloseHandle(process_);
        if (job_) CloseHandle(job_);  // KILL_ON_JOB_CLOSE: what it started goes too
    }
    Win32Program(const Win32Program &) = delete;
    Win32Program &operator=(const Win32Program &) = delete;

    long pid() const override { return static_cast<long>(pid_); }

    std::optional<Exit> exit() override
    {
        DWORD code = 0;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &code))
            return std::nullopt;
        return Exit{false, static_cast<long>(code)};
    }

    std::optional<Exit> wait_for_exit(Millis limit) override
    {
        WaitForSingleObject(process_, static_cast<DWORD>(limit.count()));
        return exit();
    }

    void kill() override
    {
        if (!job_ || !TerminateJobObject(job_, 255)) TerminateProcess(process_, 255);
        WaitForSingleObject(process_, 5000);
    }

    // A window program has no signal to ask it by: it is ended at once.
    std::string stop() override
    {
        kill();
        return job_ ? "TerminateJobObject" : "TerminateProcess";
    }

    bool leaves_processes() const override { return !job_processes().empty(); }

    std::vector<std::string> left_running() override { return job_processes(); }

    void stop_left_running() override
    {
        if (job_) TerminateJobObject(job_, 255);
    }

    std::string stdout_text() const override { return read_text(stdout_path_); }
    std::string stderr_text() const override { return read_text(stderr_path_); }

private:
    // What of the job still runs, each as "name (pid N)"; without a job only
    // the program itself can be seen. The process that owns the desktop
    // window is the desktop's, whoever started it: under Wine the first
    // process to open a window when none is running (the last one's desktop
    // had just closed, once in CI) starts explorer.exe /desktop, in its job.
    std::vector<std::string> job_processes() const
    {
        struct {
            JOBOBJECT_BASIC_PROCESS_ID_LIST list;
            ULONG_PTR more[63];
        } ids{};
        ids.list.NumberOfAssignedProcesses = 64;
        std::vector<std::string> running;
        if (!job_ || !QueryInformationJobObject(job_, JobObjectBasicProcessIdList, &ids, sizeof(ids), nullptr)) {
            if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) running.push_back("the program (pid " + std::to_string(pid_) + ")");
            return running;
        }
        DWORD desktop = 0;
        GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
        for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
            const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
            if (id == desktop) continue;
            std::string name = "a process";
            if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
                wchar_t path[MAX_PATH];
                DWORD size = MAX_PATH;
                if (QueryFullProcessImageNameW(process, 0, path, &size)) name = utf8_of(fs::path(path).filename());
                CloseHandle(process);
            }
            running.push_back(name + " (pid " + std::to_string(id) + ")");
        }
        return running;
    }

    HANDLE process_ = nullptr, job_ = nullptr;
    DWORD pid_ = 0;
    fs::path stdout_path_, stderr_path_;
};

}  // namespace

std::unique_ptr<Program> start_program(const Launch &launch)
{
    // A program that crashes ends at once with its exception code, with no
    // Windows Error Reporting dialog waiting on the desktop for someone to
    // close it; the programs started here inherit this error mode
    // (SetErrorMode's documentation).
    static std::once_flag error_mode;
    std::call_once(error_mode, [] { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); });
    return std::make_unique<Win32Program>(launch);
}

namespace {
constexpr long no_event = -1;
std::atomic<long> caught_event{no_event};

BOOL WINAPI note_event(DWORD event)
{
    caught_event = static_cast<long>(event);
    // Windows ends the process once the handler of a closing console
    // returns: waiting here lets the driver end what it started first (the
    // system ends it all the same after its own few seconds).
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}
}  // namespace

void catch_interruptions() { SetConsoleCtrlHandler(note_event, TRUE); }

std::string interruption()
{
    switch (caught_event.load()) {
    case no_event: return {};
    case CTRL_C_EVENT: return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT: return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT: return "CTRL_CLOSE_EVENT";
    }
    return "console event " + std::to_string(caught_event.load());
}

}  // namespace drive
