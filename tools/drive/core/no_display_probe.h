// The probe of a desktop without an X display to ask (Windows, macOS): every
// answer about a display is "not known", and the report leaves it out. A
// platform fills in only how it reads its environment.
#pragma once

#include "probe.h"

namespace drive {

class NoDisplayProbe : public Probe {
public:
    explicit NoDisplayProbe(std::string why) : why_(std::move(why)) {}
    std::optional<std::string> glx_info(const std::string &, const Environment &) override { return std::nullopt; }
    std::string glx_info_missing() const override { return why_; }
    std::optional<int> root_depth(const std::string &, const Environment &) override { return std::nullopt; }
    std::optional<ScreenSize> screen_size(const std::string &, const Environment &) override { return std::nullopt; }
    std::optional<bool> is_xwayland(const std::string &) override { return std::nullopt; }
    SocketState socket_state(const std::filesystem::path &) override { return SocketState::unknown; }
    std::optional<std::string> first_line_of(const std::vector<std::string> &) override { return std::nullopt; }
    std::optional<std::filesystem::path> loaded_library(const std::filesystem::path &, const std::string &) override
    {
        return std::nullopt;
    }
    std::string user_id() override { return {}; }
    std::string user_name() override { return {}; }

private:
    std::string why_;
};

}  // namespace drive
