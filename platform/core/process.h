#pragma once

// Process-wide settings made once at start-up, before anything else runs.
void PrepareProcess();

// Makes stdout reach the console the program was started from, where the
// system does not give it one by itself; for --help and --version.
void UseParentConsole();
