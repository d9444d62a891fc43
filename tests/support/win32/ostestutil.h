#pragma once

// Nothing of its own yet: the Windows tests reach the system's services
// directly, and the cases that need a child process, another user or a small
// disk are the POSIX implementation's. What both systems have, each its own
// way, is declared in testutil.h.
