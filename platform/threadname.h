#pragma once
// Names the calling thread for the system's tools (top -H, gdb, /proc/<pid>/task/*/comm), so a
// busy or stuck thread can be told apart from the others. At most 15 characters are kept.
void nameThisThread(const char* name);
