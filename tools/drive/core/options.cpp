#include "verbs.h"

namespace drive {

Options Options::parse(const Args &args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--") {
            options.rest.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        const auto equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            options.named.emplace_back(arg.substr(2, equals - 2), arg.substr(equals + 1));
        } else {
            options.positional.push_back(arg);
        }
    }
    return options;
}

std::optional<std::string> Options::value(const std::string &name) const
{
    std::optional<std::string> found;
    for (const auto &[key, value] : named) {
        if (key == name) found = value;
    }
    return found;
}

std::vector<std::string> Options::values(const std::string &name) const
{
    std::vector<std::string> found;
    for (const auto &[key, value] : named) {
        if (key == name) found.push_back(value);
    }
    return found;
}

}  // namespace drive
