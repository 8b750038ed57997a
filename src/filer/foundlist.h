// The found list: finding files below the panel's folder by name and content (key /), the results
// streamed into the panel as a list of paths relative to that folder, and the commands that act
// on it (back to the folder, stop, rename within an entry's own folder, re-read after a change).
#pragma once
#include <string>

#include "filer/filer.h"

// Settings of the search (yew.conf).
inline constexpr const char* FIND_CROSS_SETTING = "find.cross_file_systems";
inline constexpr const char* FIND_FOLLOW_SETTING = "find.follow_links";
inline constexpr const char* FIND_TEXT_HISTORY = "find.containing";

bool FoundActive();   // the panel shows a found list
// An entry's own name: without the folders that the entries of a found list carry.
inline const char* EntryName(const char* sName) {
    const char* slash = __builtin_strrchr(sName, '/');
    return slash ? slash + 1 : sName;
}
bool FoundRunning();   // its search is still running
const std::string& FoundStartPath();
// The top line's text in place of the path.
std::string FoundTitle();
// The search a file of the list is viewed at: "t" and the text, "r" and the regular expression,
// or empty (no list, or a search by name).
std::string FoundViewSearch();

// Starts a search in the panel's folder: specs as the file specification prompt takes them,
// containing empty (by name), a text, or /a regular expression/. 0, or 1 after an error line
// (the bottom lines are then to be drawn again).
int FindStart(DIR_INFO* dir, const std::string& specs, const std::string& containing);
// What the key wait also waits for while a search runs (-1: nothing).
int FoundFd();
int FoundTimeout();
// Takes the results found since the last call and shows them (bursts merged); true when drawn.
bool FoundService(DIR_INFO* dir);
// Runs the search to its end, showing what it finds (tests).
void FoundFinish(DIR_INFO* dir);
// Stops a running search, keeping what was found.
FilerPaint FoundStop(DIR_INFO* dir);   // the list is left to draw
// The panel left the list for a folder: the search ends and the list is forgotten.
void FoundForget();
// The entries are read again (after a command changed files): the ones gone leave the list.
void FoundRefresh(DIR_INFO* dir);   // the panel is left to draw

// Key-table handlers.
FilerPaint FindKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // /: the two prompts, then the search
FilerPaint FoundBackKey(DIR_INFO* dir, FILER_LOOP* loop,
                        int key);   // Backspace: parent, or back from the list
FilerPaint FoundEscKey(DIR_INFO* dir, FILER_LOOP* loop, int key);      // ESC: stops a search, else quits
FilerPaint FoundRenameKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // r: in the entry's own folder
