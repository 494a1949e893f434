// The table of the shipped update: the game's executable and its five
// archives, then the new version, written only after every file.
#include "actions/process_actions.h"
#include "actions/update_version.h"
#include "platform/registry.h"

const ProcessAction ProcessActionTable[] = {
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "Quorvelle.exe", nullptr, nullptr, 102},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "Fonts.qxf", nullptr, nullptr, 103},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "English.qxf", nullptr, nullptr, 104},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "UK.qxf", nullptr, nullptr, 105},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "German.qxf", nullptr, nullptr, 106},
    {PA_EXTRACT | PA_DECOMPRESS, UpdateVersion, "Italian.qxf", nullptr, nullptr, 107},
    {PA_SET_REGISTRY, UpdateVersion, kPublisherKey, kVersionValue, UpdateVersion,
     static_cast<std::uint32_t>(kHkeyLocalMachine)},
    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
};

const std::uint64_t RequiredFreeSpace = 38797312;  // 37 MiB
