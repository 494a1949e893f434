// What each entry of the table will do, worked out once before the first
// write from the table and the game directory. The check before the first
// write and the run both walk this one plan, so they cannot differ on which
// entry writes which file, reads which resource, queues a patch file or
// rebuilds an archive, nor on what that rebuild will take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actions/process_actions.h"

// What the earlier entries of the table leave at a path.
enum class Earlier { Untouched, Written, Deleted };

struct PlannedEntry {
  const ProcessAction* entry;
  EntryAction action;
  // Extract, QueuePatch: the payload resource entry->number is read and
  // written to the game file entry->name, decoded as it is written when
  // `decodes`; QueuePatch then queues that file for the next rebuild.
  bool writes;
  bool decodes;
  // Rebuild: whether it finds a queued patch file to merge, as the earlier
  // entries leave them; without one it opens and writes nothing. When it
  // merges: what the earlier entries leave at the archive, and the entry
  // names of the patch files it takes, each replacing every entry of its name,
  // and their paths, in the order queued.
  bool merges;
  Earlier archive;
  std::vector<std::string> replaced;
  std::vector<std::string> patches;
  // The entry's place in the table (its rebuild base: KeptEntries).
  std::uint32_t index;
};

// Every entry of the table in order, up to and including the end marker or
// the first entry that selects no group.
using TablePlan = std::vector<PlannedEntry>;

// First gives every file that the table will write or rebuild, and that a
// killed run left stepped aside under its old-file name, its name back (the
// old file, as before that run); then plans the table against the game
// directory as it then is.
TablePlan PlanTable(const ProcessAction* table);

// First the installed version, when the update names the versions it applies
// to (CheckInstalledVersion). Then, for each planned entry that will extract
// or queue, the payload resource that it will write (proved whole:
// ProveResource) and then its file; the archive of each rebuild that merges
// (and, for a rebuild made from a base, that the installed archive is that
// base: MatchesBase), and the key of each registry value it will set.
// Returns true when every one is sound and can be written. A resource that
// cannot be loaded gives "Can't alloc Resource!\n" and false, a damaged one
// the box that names its file and false. A file stops the process (the
// create box and exit code 0), an archive too (the fatal exit with 14, it
// cannot be opened, 12, it cannot be replaced, or 13 naming the temporary,
// when the rebuilt archive would pass the format's offsets); a key that does
// not open for writing gives its box and false, and so does an installed
// version or archive that is not the base.
bool CheckTableTargets(const TablePlan& plan);
