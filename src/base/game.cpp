/*
 * Defines the program's shared globals; the instance and directory start out empty.
 */
#include "base/game.h"

InstanceHandle ProgramInstance = nullptr;
char GameDirectory[kPathSize];
const char kBoxCaption[] = "Quorvelle Update";
const char kPublisherKey[] = "SOFTWARE\\Tavistrand\\Quorvelle";
const char kVersionValue[] = "Version";
