/*
 * Holds the storage behind both headers; GameDirectory is an empty string until filled.
 */
#include "base/program_wide_state.h"
#include "base/version_key.h"

InstanceHandle ProgramInstance = nullptr;
char GameDirectory[kPathSize];
const char kBoxCaption[] = "Quorvelle Update";
const char kPublisherKey[] = "SOFTWARE\\Tavistrand\\Quorvelle";
const char kVersionValue[] = "Version";
