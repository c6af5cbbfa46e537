#pragma once
// Whether address lies in memory this process shares with another (a mapping made shared, such
// as a segment shared with the display server), as opposed to its own private memory.
bool isSharedMapping(const void* address);
