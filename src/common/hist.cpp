// History lists: creation, adding with duplicate detection, and their YEW.CFG record.
#include "common/hist.h"

#include <cstring>

#include "common/yewalloc.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"

namespace {

// ASCII-only folding: HIST_NOCASE lists fold A-Z and nothing else.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameText(const HIST* hst, const char* a, const char* b) {
    if (hst->type == HIST_TEXT || hst->exact) return std::strcmp(a, b) == 0;
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    return *a == *b;
}

// Copies at most max_len bytes, never part of a character, and terminates: entries never
// overflow their slots.
void StoreText(const HIST* hst, char* slot, const char* text) {
    std::size_t n = TextByteCut(text, std::strlen(text), std::size_t(hst->max_len));
    std::memcpy(slot, text, n);
    slot[n] = '\0';
}

}   // namespace

HIST* hist_create(int max_len, int type) {
    YASSERT((type == HIST_TEXT) || (type == HIST_NOCASE));
    YASSERT(max_len >= 0 && max_len <= HIST_MAX_LEN);
    HIST* hst = static_cast<HIST*>(YEW_MALLOC(sizeof(HIST)));
    if (!hst) return nullptr;
    char* block = static_cast<char*>(YEW_MALLOC(std::size_t(HIST_MAX_ENTRIES) * (max_len + 1)));
    if (!block) {
        YEW_FREE(hst);
        return nullptr;
    }
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        hst->entries[i] = block + std::size_t(i) * (max_len + 1);
        hst->entries[i][0] = '\0';
    }
    hst->type = type;
    hst->max_len = max_len;
    hst->next = 0;
    hst->exact = false;
    return hst;
}

void hist_compare_exactly(HIST* hst) {
    if (hst) hst->exact = true;
}

void hist_free(HIST* hst) {
    if (!hst) return;
    YEW_FREE(hst->entries[0]);   // entry 0 starts the text block
    YEW_FREE(hst);
}

void hist_add(HIST* hst, const char* text) {
    if (!text || !*text) return;
    // Work on a copy: the caller may pass one of the list's own entries, which the shifting moves.
    char scratch[HIST_MAX_LEN + 1];
    StoreText(hst, scratch, text);

    int match = -1;
    for (int i = 0; i < hst->next; ++i)
        if (SameText(hst, hst->entries[i], scratch)) {
            match = i;
            break;
        }
    if (match >= 0) {
        if (match == hst->next - 1) return;
        std::strcpy(scratch, hst->entries[match]);   // keep the stored letter case
        for (int k = match; k < hst->next - 1; ++k) std::strcpy(hst->entries[k], hst->entries[k + 1]);
        std::strcpy(hst->entries[hst->next - 1], scratch);
        return;
    }
    if (hst->next == HIST_MAX_ENTRIES) {
        for (int k = 0; k < HIST_MAX_ENTRIES - 1; ++k) std::strcpy(hst->entries[k], hst->entries[k + 1]);
        hst->next = HIST_MAX_ENTRIES - 1;
    }
    std::strcpy(hst->entries[hst->next], scratch);
    ++hst->next;
}

int hist_write(CfgStream* s, int code, HIST* hst) {
    if (!hst) return 0;
    if (cfg_write_int(s, code) || cfg_write_int(s, hst->max_len) || cfg_write_int(s, hst->type) ||
        cfg_write_int(s, hst->next) || cfg_write_int(s, HIST_MAX_ENTRIES))
        return 1;
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        int n = int(std::strlen(hst->entries[i]));
        if (cfg_write_int(s, n)) return 1;
        if (n > 0 && cfg_write(s, hst->entries[i], unsigned(n))) return 1;
    }
    return 0;
}

// The record is read whole into a staging copy and stored only when every field was accepted,
// so a corrupt file leaves the list as it was instead of half replaced.
int hist_read(CfgStream* s, HIST* hst) {
    int stored_max_len, type, next, count;
    if (cfg_read_int(s, &stored_max_len) || stored_max_len > hst->max_len) return 1;
    if (cfg_read_int(s, &type) || (type != HIST_TEXT && type != HIST_NOCASE)) return 1;
    if (cfg_read_int(s, &next) || next < 0 || next > HIST_MAX_ENTRIES) return 1;
    if (cfg_read_int(s, &count) || count < 0 || count > HIST_MAX_ENTRIES) return 1;

    static_assert(HIST_MAX_LEN < 512);
    char staged[HIST_MAX_ENTRIES][HIST_MAX_LEN + 1];
    for (int i = 0; i < count; ++i) {
        int len;
        if (cfg_read_int(s, &len) || len < 0 || len > hst->max_len) return 1;
        if (cfg_read(s, staged[i], unsigned(len))) return 1;
        staged[i][len] = '\0';
    }

    hst->type = type;
    hst->next = next;
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        if (i < count) std::strcpy(hst->entries[i], staged[i]);   // an embedded NUL only shortens the text
        else hst->entries[i][0] = '\0';
    }
    return 0;
}
