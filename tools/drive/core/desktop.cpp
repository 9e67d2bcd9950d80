#include "desktop.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>

namespace drive {

void fail(const std::string &what) { throw Failure(what); }

void check_interruption()
{
    if (const std::string signal = interruption(); !signal.empty()) throw Interrupted("interrupted by " + signal);
}

namespace {
// What a Windows process's status says when it is an NTSTATUS code rather
// than a value main returned (ntstatus.h).
const char *windows_status_meaning(unsigned long code)
{
    switch (code) {
    case 0xC0000005UL: return "an access violation: it crashed";
    case 0xC0000409UL: return "a stack buffer overrun: it crashed";
    case 0xC000001DUL: return "an illegal instruction: it crashed";
    case 0xC00000FDUL: return "a stack overflow: it crashed";
    case 0xC0000135UL: return "a DLL it needs was not found";
    case 0xC0000139UL: return "an entry point it needs is missing from a DLL";
    case 0xC000007BUL: return "an image of the wrong architecture, or a damaged DLL";
    case 0xC000013AUL: return "ended by Ctrl+C";
    case 0xC0000142UL: return "a DLL failed to initialise";
    }
    return nullptr;
}
}  // namespace

// The platform's own numbers: SIGBUS is 7 on Linux and 10 on macOS.
std::string signal_name([[maybe_unused]] long number)
{
#ifndef _WIN32
    static const std::map<long, const char *> names = {
        {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},     {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},   {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
        {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"},   {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"},
        {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},   {SIGTERM, "SIGTERM"},     {SIGCHLD, "SIGCHLD"},
        {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"},   {SIGTSTP, "SIGTSTP"},     {SIGTTIN, "SIGTTIN"},
        {SIGTTOU, "SIGTTOU"}, {SIGURG, "SIGURG"},     {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},
        {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGIO, "SIGIO"},
        {SIGSYS, "SIGSYS"},
#ifdef SIGPWR
        {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
        {SIGSTKFLT, "SIGSTKFLT"},
#endif
    };
    if (const auto found = names.find(number); found != names.end()) return found->second;
#endif
    return {};
}

unsigned long status_code(long code) { return static_cast<std::uint32_t>(code); }

std::string status_number(unsigned long code)
{
    if (code <= 255) return std::to_string(code);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    return hex;
}

std::string describe(const Exit &exit)
{
    if (exit.signalled) {
        const std::string name = signal_name(exit.code);
        return "signal " + std::to_string(exit.code) + (name.empty() ? std::string() : " (" + name + ")");
    }
    const unsigned long code = status_code(exit.code);
    const char *meaning = code > 255 ? windows_status_meaning(code) : nullptr;
    return "status " + status_number(code) + (meaning ? std::string(" (") + meaning + ")" : std::string());
}

}  // namespace drive
