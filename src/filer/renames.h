// Renaming many entries at once: the marked entries by a name pattern (r), or the names edited one
// a line in the editor (b). Every rename is checked before the first is done; swaps and cycles go
// through temporary names, and a failure puts back every name already changed.
#pragma once
#include <string>
#include <vector>

#include "filer/filer.h"

// One rename: names relative to the panel's folder (an entry of a found list carries its folders).
struct RenamePair {
    std::string from, to;
};

// Leaves out the renames to the same name, then says why the rest cannot all be done ("" when
// they can): a new name that is empty, ".", ".." or holds a slash or a newline; two entries given
// one name; a name that an entry keeping its name already has.
std::string CheckRenames(std::vector<RenamePair>* pairs);
// Does the checked renames, names still in use going through a temporary name first; signals
// wait until the renames are all done or all put back. 0, or the errno of the step that failed
// (*failed names it) after every name was put back.
int ApplyRenames(const std::vector<RenamePair>& pairs, std::string* failed);

// The pattern (*.bak, x??.*) applied to each name's own part, in its own folder.
std::vector<RenamePair> PatternRenames(const std::vector<std::string>& names, const std::string& pattern);

// r: with marked entries, their new names from a pattern; else the entry under the cursor.
FilerPaint RenameKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
// b: the marked names (or all) one a line in the editor, waited for; the edited names applied.
FilerPaint RenameInEditorKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
