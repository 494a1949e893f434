// Reading a whole input, a named file or standard input ("-").
#pragma once

#include <vector>

// False after reporting why the input cannot be read.
bool ReadInput(const char* name, std::vector<unsigned char>* bytes);
