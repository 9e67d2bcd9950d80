// The report's probe on macOS: it has no X display to ask, so each answer
// but the environment is "not known" and the report leaves it out.
#include "core/probe.h"

#include <cstdlib>

namespace drive {

namespace {

class MacProbe final : public Probe {
public:
    std::optional<std::string> glx_info(const std::string &, const Environment &) override { return std::nullopt; }
    std::string glx_info_missing() const override { return "macOS has no glxinfo to ask"; }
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
        const char *value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    std::string user_id() override { return {}; }
    std::string user_name() override { return {}; }
};

}  // namespace

std::unique_ptr<Probe> platform_probe() { return std::make_unique<MacProbe>(); }

}  // namespace drive
