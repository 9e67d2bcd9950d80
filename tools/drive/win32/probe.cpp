// The report's probe on Windows: no tool here answers what it asks of an X
// display, so each answer is "not known" and the report leaves it out.
#include "core/desktop.h"
#include "core/probe.h"

#include <windows.h>

namespace drive {

namespace {

class WindowsProbe final : public Probe {
public:
    std::optional<std::string> glx_info(const std::string &, const Environment &) override { return std::nullopt; }
    std::string glx_info_missing() const override { return "Windows has no glxinfo to ask"; }
    std::optional<int> root_depth(const std::string &, const Environment &) override { return std::nullopt; }
    std::optional<ScreenSize> screen_size(const std::string &, const Environment &) override { return std::nullopt; }
    std::optional<bool> is_xwayland(const std::string &) override { return std::nullopt; }
    SocketState socket_state(const std::filesystem::path &) override { return SocketState::unknown; }
    std::optional<std::string> first_line_of(const std::vector<std::string> &) override { return std::nullopt; }
    std::optional<std::filesystem::path> loaded_library(const std::filesystem::path &, const std::string &) override
    {
        return std::nullopt;
    }
    std::optional<std::string> environment_variable(const std::string &name) override
    {
        const std::wstring wide = path_of_utf8(name).wstring();
        const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), size));
        return utf8_of(std::filesystem::path(value));
    }
    std::string user_id() override { return {}; }
    std::string user_name() override { return {}; }
};

}  // namespace

std::unique_ptr<Probe> platform_probe() { return std::make_unique<WindowsProbe>(); }

}  // namespace drive
