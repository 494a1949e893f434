// The end of a tool's run: output that did not reach standard output, also
// at its close, fails the run.
#pragma once

// Flushes and closes standard output. Returns `status`, or 1 after the line
// "program: standard output: write failed: REASON" on standard error when
// `status` is 0 and the output was not written whole (a failure already
// reported keeps its own status and line).
int FinishStandardOutput(const char* program, int status);
