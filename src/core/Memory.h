#pragma once

namespace meniskor {

/// Keeps the memory that the program frees for its next allocations instead of handing it back to the
/// system at once. A frame's buffers (masks, labels, a decoded picture: megabytes each) are made and freed
/// for every frame; by default each is mapped afresh and faulted in page by page, which cost 7 % of a video's
/// automatic analysis on one core (`farm-bench` on needle_moving.avi). Blocks up to 32 MiB then come from the
/// heap, whose free top goes back to the system beyond 256 MiB. Called once at the start of a program,
/// before any thread starts; nothing where the C library offers no such setting.
void keepFreedMemory();

}  // namespace meniskor
