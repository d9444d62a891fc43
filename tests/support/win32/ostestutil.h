#pragma once

// Nothing of its own yet: the Windows tests reach the system's services
// directly, and the cases that need a child process, another user or a small
// disk are the POSIX implementation's.
