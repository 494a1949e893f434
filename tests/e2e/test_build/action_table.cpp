// The test build's table: what the shipped table never does. A stored
// resource written and shown in Notepad, a file of the installation deleted,
// two stored patch files queued and merged into the installation's Fonts.qxf
// (one replaces an entry whose name differs only in case, one joins), an
// entry of a group but no action, then one of two ends, by the installed
// version: from below 1.0.5 an entry that selects no group (the run counts as
// completed), from 1.0.5 on a resource that the program does not carry.
#include "actions/process_actions.h"
#include "actions/update_version.h"

const ProcessAction ProcessActionTable[] = {
    {PA_EXTRACT, "1.1.0", "Notes.txt", nullptr, nullptr, 110},
    {PA_VIEW, "1.1.0", "Notes.txt", nullptr, nullptr, 0},
    {PA_DELETE, "1.1.0", "readme.txt", nullptr, nullptr, 0},
    {PA_QUEUE_PATCH, "1.1.0", "AM12PT.F", nullptr, nullptr, 111},
    {PA_QUEUE_PATCH, "1.1.0", "ben12PT.f", nullptr, nullptr, 112},
    {PA_REBUILD, "1.1.0", "Fonts.qxf", nullptr, nullptr, 0},
    {0x20, "1.1.0", "Unused.txt", nullptr, nullptr, 0},
    {0, "1.0.5", "Invalid", nullptr, nullptr, 0},
    {PA_EXTRACT | PA_DECOMPRESS, "1.1.0", "Missing.qxf", nullptr, nullptr, 199},
    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
};

const std::uint64_t RequiredFreeSpace = 38797312;  // as shipped
