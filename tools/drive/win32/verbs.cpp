// Windows adds no verbs of its own: no desktop here tells how many frames a
// window presented, which X11's frame-counting verbs rely on.
#include "core/verbs.h"

namespace drive {

const std::vector<Verb> &backend_verbs()
{
    static const std::vector<Verb> none;
    return none;
}

}  // namespace drive
