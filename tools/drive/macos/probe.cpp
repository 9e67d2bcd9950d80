// The report's probe on macOS: no X display to ask; the environment is
// read as POSIX has it.
#include "core/no_display_probe.h"

#include <cstdlib>

namespace drive {

namespace {
class MacProbe final : public NoDisplayProbe {
public:
    MacProbe() : NoDisplayProbe("macOS has no glxinfo to ask") {}
    std::optional<std::string> environment_variable(const std::string &name) override
    {
        const char *value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    bool watchable_desktop() const override { return false; }
};
}  // namespace

std::unique_ptr<Probe> platform_probe() { return std::make_unique<MacProbe>(); }

}  // namespace drive
