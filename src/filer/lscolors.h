// Colours of names from LS_COLORS (the dircolors syntax): file types, modes and name patterns.
#pragma once
#include <string>
#include <vector>

#include "cons32/cellstyle.h"

// The kinds LS_COLORS names with two letters.
enum LsKind {
    LS_NORMAL,         // no
    LS_FILE,           // fi
    LS_DIR,            // di
    LS_LINK,           // ln
    LS_FIFO,           // pi
    LS_SOCKET,         // so
    LS_DOOR,           // do
    LS_BLOCK,          // bd
    LS_CHAR,           // cd
    LS_ORPHAN,         // or: a link that points nowhere
    LS_MISSING,        // mi: what such a link points to
    LS_SETUID,         // su
    LS_SETGID,         // sg
    LS_CAPABILITY,     // ca
    LS_STICKY_OTHER,   // tw: sticky and writable by others
    LS_OTHER_WRITE,    // ow
    LS_STICKY,         // st
    LS_EXEC,           // ex
    LS_MULTI_LINK,     // mh
    LS_NUM_KINDS
};

// How an entry is seen for its colour.
enum LsLink {
    LS_NOT_LINK,    // not a symbolic link: mode is its own
    LS_LINK_OK,     // a link whose target exists: mode is the target's
    LS_LINK_DEAD,   // a link that points nowhere: mode is the link's own
};

class LsColors {
public:
    // Reads an LS_COLORS value; entries it cannot read are passed over. Kinds it does not set keep
    // the defaults of ls. An empty text gives a table with no colours at all.
    void Parse(const char* text);
    // The style of an entry named name (its last component), or null when it has no colour.
    const VidStyle* StyleFor(const char* name, unsigned mode, LsLink link) const;
    // The style of one kind, or null when that kind has no colour.
    const VidStyle* KindStyle(LsKind kind) const;
    bool Empty() const { return empty_; }

private:
    struct Pattern {
        std::string text;   // after the "*" for a suffix
        bool suffix;        // "*.ext" and the like: the name ends in text
        bool exactCase;     // another entry differs from this one only in letter case
        VidStyle style;
        bool coloured;
    };
    LsKind KindOf(unsigned mode, LsLink link) const;
    VidStyle kinds_[LS_NUM_KINDS];
    bool set_[LS_NUM_KINDS] = {};   // the kind has a colour (not empty, not 0)
    bool linkAsTarget_ = false;     // ln=target: a link takes the colour of what it points to
    bool empty_ = true;
    std::vector<Pattern> patterns_;   // in the order given; the last match wins
};

// The panel's table: LS_COLORS of the environment, read once; null when it is not set, is empty
// or the setting panel.ls_colors (yew.conf) is off.
const LsColors* PanelLsColors();
void PanelLsColorsEnable(bool on);   // changes the setting
// Tests: a table from text (null: as when LS_COLORS is not set).
void PanelLsColorsSet(const char* text);
