// tolvane-drive: drives tolvane's window from outside, as a user's desktop
// would, and tells what the user would see. One verb a run:
//
//   tolvane-drive VERB [--name=value...] [ARGS...] [-- PROGRAM ARGS...]
//
// `tolvane-drive help` lists the verbs of this desktop and the cases. The
// verbs and their table are the core's (core/dispatch.cpp).
#include "core/dispatch.h"

#ifdef _WIN32
// wmain: the arguments as Windows has them, not in the ANSI code page.
int wmain(int argc, wchar_t **argv) { return drive::run_verb(argc, argv); }
#else
int main(int argc, char **argv) { return drive::run_verb(argc, argv); }
#endif
