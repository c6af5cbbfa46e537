/*
 * Prints the version string compiled into the tool and returns 0, ignoring its context.
 */
#include <cstdio>

#include "buildinfo.h"
#include "tools/kestrunectl/ctl.h"

namespace {
int verbVersion(CtlContext&)
{
    std::printf("kestrunectl %s\n", KESTRUNE_VERSION);
    return 0;
}
}  // namespace

KESTRUNECTL_VERB("version", "version                 print the program version", verbVersion);
