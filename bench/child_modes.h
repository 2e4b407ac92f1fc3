// Measurements that need a process of their own: the bench binary runs
// itself with one of these as its only arguments.
#pragma once

namespace erkp::bench {

// "--first-load FILE": loads the list file of the current directory into the
// tables of a fresh process, as a run's first view of a list does, and
// prints the seconds it took, the growth of the most resident memory in
// bytes and the entries loaded.
inline constexpr const char* kFirstLoadMode = "--first-load";
int firstLoadChild(const char* listFileName);

}  // namespace erkp::bench
