// The editing code's texture references as variant compaction renumbers
// them: the undo and redo blocks, the copy buffers, the variants an edit has
// made so far, the recent-texture list and the variant indices an operation
// holds while it runs (`texrefs`).
#pragma once

namespace texrefs
{
    // Registers an index the running operation keeps (its variant is kept
    // and the index rewritten by a compaction); `droplast` removes the newest.
    void add(int &ref);
    void droplast();
}

// During compaction every variant's `index` is its new number (-1 while it
// has none, or when it is dropped). Gives the variants the editing code
// refers to new numbers (`renumbervslotchain`) and, unless a marking pass is
// under way, rewrites its references.
void remapedittextures();
// After compaction has numbered every kept variant: the recent-texture list,
// the applied and the replacement texture follow the new numbers; dropped
// entries leave the list.
void remaprecenttextures();
