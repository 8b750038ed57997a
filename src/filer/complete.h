// Tab completion of names and paths in the file manager's prompts, from the file system, and the
// home folders that "~" and "~user" stand for at the start of a path.
#pragma once
#include <string>

#include "common/lineinput.h"

enum {
    COMPLETE_PATH = 0x01,   // the field is one path: folders are walked, "~" expands at its start
    COMPLETE_DIRS = 0x02,   // only folders are offered
    COMPLETE_LIST = 0x04,   // the field is a comma-separated list: the name after the last comma
};

// Completes the name that ends at the cursor (from the start of the field, or of its list item)
// against the entries of its folder (relative names: the current folder). One match goes in
// whole, a folder with "/" after it in a path; several put in the start they share and are the
// choices. Names starting with "." are offered only to a name that starts with one.
LineCompletion CompleteName(const std::string& text, int cursor, int flags);
// The completer a prompt passes to line_input.
LineCompleter NameCompleter(int flags);

// "~" or "~user" at the start of path, alone or before "/", becomes that user's home folder
// ($HOME for "~" when set); an unknown user, or "~" anywhere else, is left as it is.
std::string ExpandHome(const std::string& path);
