// The editing code's texture references as variant-slot compaction renumbers
// them.
//
// pending: the editing subsystem (copy buffers, undo and redo blocks, the
// texture list and browser) replaces this interim header and its
// placeholders.
#pragma once

// During compaction every variant's `index` is its new number (-1 while it
// has none, or when it is dropped). Gives the variants the editing code
// refers to new numbers (`renumbervslotchain`) and, unless a marking pass is
// under way, rewrites its references.
void remapedittextures();
// After compaction has numbered every kept variant: the recent-texture list,
// the selected and the replacement texture follow the new numbers; dropped
// entries leave the list.
void remaprecenttextures();
