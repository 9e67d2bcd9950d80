// Picks the verb a command line names and runs it. Declared without any
// standard header: main.cpp, which includes only this, is then a source that
// costs nothing to compile beside the core, which scripts/run builds on every
// fresh clone (docs/performance.md).
#pragma once

namespace drive {

// ARGV as main() gets it; returns the verb's exit status, or 2 (and the
// usage on standard error) when no verb of this desktop is named.
int run_verb(int argc, char **argv);
#ifdef _WIN32
int run_verb(int argc, wchar_t **argv);
#endif

}  // namespace drive
