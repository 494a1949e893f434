// Ending the process.
#pragma once

// Ends the process through the run time's normal exit with `code`.
[[noreturn]] void ExitProgram(int code);
