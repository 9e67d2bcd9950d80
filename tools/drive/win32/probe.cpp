// The report's probe on Windows: no X display to ask; the environment is
// read in UTF-16 and given as UTF-8.
#include "core/desktop.h"
#include "core/no_display_probe.h"

#include <windows.h>

namespace drive {

namespace {
class WindowsProbe final : public NoDisplayProbe {
public:
    WindowsProbe() : NoDisplayProbe("Windows has no glxinfo to ask") {}
    bool windows_desktop() const override { return true; }
    std::optional<std::string> environment_variable(const std::string &name) override
    {
        const std::wstring wide = path_of_utf8(name).wstring();
        const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), size));
        return utf8_of(std::filesystem::path(value));
    }
};
}  // namespace

std::unique_ptr<Probe> platform_probe() { return std::make_unique<WindowsProbe>(); }

}  // namespace drive
