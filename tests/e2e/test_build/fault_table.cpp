// The fault test build's table: one of each kind of write that an update
// makes, in the order of a whole update. The game's executable and an
// archive decoded, two stored patch files queued and merged into the
// installation's Fonts.qxf, then the new version. Its free-space threshold is
// low, so that a small drive passes the test and still cannot hold the update.
#include "actions/process_actions.h"
#include "actions/update_version.h"
#include "platform/registry.h"

const ProcessAction ProcessActionTable[] = {
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "Quorvelle.exe", nullptr, nullptr, 102},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "English.qxf", nullptr, nullptr, 104},
    {PA_QUEUE_PATCH, UpdateVersion, "AM12PT.F", nullptr, nullptr, 111},
    {PA_QUEUE_PATCH, UpdateVersion, "ben12PT.f", nullptr, nullptr, 112},
    {PA_REBUILD, UpdateVersion, "Fonts.qxf", nullptr, nullptr, 0},
    {PA_SET_REGISTRY, UpdateVersion, kPublisherKey, kVersionValue, UpdateVersion,
     static_cast<std::uint32_t>(kHkeyLocalMachine)},
    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
};

const std::uint64_t RequiredFreeSpace = 16 * 1024;
