// The work phase: the end of WinMain once every test has passed.
#pragma once

struct ProcessAction;

// Runs `table` (the program's ProcessActionTable) and shows its outcome;
// after success keeps MainWindow open until it is closed. Returns 0,
// WinMain's result.
int RunWorkPhase(const ProcessAction* table);
