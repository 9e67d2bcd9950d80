// The backend verbs of a desktop that adds none (Windows, macOS): the verbs
// that press keys by name and count presented frames need X.
#include "verbs.h"

namespace drive {

const std::vector<Verb> &backend_verbs()
{
    static const std::vector<Verb> none;
    return none;
}

}  // namespace drive
