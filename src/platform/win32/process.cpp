#include "platform/process.h"

#include <cstdlib>

void ExitProgram(int code) { std::exit(code); }
