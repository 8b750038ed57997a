// Highlighting every match on a text row: the search pattern's and the highlight patterns'.
#include "lister/highlight.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/hist.h"
#include "common/lineinput.h"
#include "common/picklist.h"
#include "common/settings.h"
#include "cons32/yassert.h"
#include "lister/regex_engine.h"
#include "lister/search.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"

namespace {

constexpr char kSetting[] = "viewer.highlight_all";
constexpr char kHistory[] = "viewer.highlight";
constexpr char kHighlightsFull[] = "8 patterns are highlighted already (# and an empty entry lists them)";

// Black or white on colours that stay apart from the viewer's own (xterm palette numbers).
const VidStyle kStyles[HIGHLIGHT_MAX] = {
    {0, 11, 0}, {0, 10, 0}, {0, 14, 0}, {0, 13, 0}, {15, 9, 0}, {15, 12, 0}, {0, 3, 0}, {15, 6, 0},
};

struct Pattern {
    std::string text;
    std::unique_ptr<RegexEngine> re;
};

std::vector<Pattern>& Patterns() {
    static std::vector<Pattern> list;
    return list;
}

// The search pattern's engine, compiled again only when the pattern changes.
struct SearchEngine {
    std::string text;
    std::unique_ptr<RegexEngine> re;   // null when the pattern does not compile
};

// Compiles a pattern typed at a prompt (its escapes turned into bytes); null when it does not
// compile, with the viewer's text for why in *err.
std::unique_ptr<RegexEngine> CompileText(const std::string& text, const char** err) {
    char prepared[2 * SEARCH_STR_MAX + 2];
    int len = RegexpPrepare(text.data(), std::min<int>((int)text.size(), SEARCH_STR_MAX), prepared);
    if (len < 0) {
        *err = "Bad hexadecimal number";
        return nullptr;
    }
    auto re = std::make_unique<RegexEngine>();
    if (const char* msg = re->Compile(prepared, len)) {
        *err = RegexpMessage(msg);
        return nullptr;
    }
    *err = nullptr;
    return re;
}

// Every match of re in b[0, n), as spans of `kind`. Patterns with back references are left out:
// only the backtracking engine takes them, in time no row may wait for.
void EngineSpans(RegexEngine* re, const unsigned char* b, int n, int kind, std::vector<HiSpan>* out) {
    if (re == nullptr || re->NeedsGlibc()) return;
    for (int start = 0; start <= n;) {
        int len = 0;
        int at = re->Find(b, n, start, &len);
        if (at < 0) return;
        int end = at + std::max(len, 1);
        if (at < n) out->push_back({at, std::min(end, n), kind});
        start = end;
    }
}

// Every occurrence of the byte pattern in b[0, n).
void ByteSpans(const SearchPattern& p, const unsigned char* b, int n, std::vector<HiSpan>* out) {
    for (int start = 0; start + p.len <= n;) {
        int partial = 0;
        std::int64_t at = ScanForward(p, b + start, n - start, &partial);
        if (at < 0) return;
        out->push_back({start + (int)at, start + (int)at + p.len, HIGHLIGHT_FOUND});
        start += (int)at + p.len;
    }
}

void SearchSpans(const VIEW_INFO* fi, const unsigned char* b, int n, std::vector<HiSpan>* out) {
    const SEARCH_PATTERN& pat = fi->pat;
    if (pat.search_type == SEARCH_CASE || pat.search_type == SEARCH_NOCASE) {
        if (pat.search_len < 1) return;
        SearchPattern p{(const unsigned char*)pat.search_str, std::min(pat.search_len, SEARCH_STR_MAX),
                        pat.search_type == SEARCH_NOCASE};
        ByteSpans(p, b, n, out);
    } else if (pat.search_type == SEARCH_REGEXP) {
        static SearchEngine cached;
        std::string text(pat.search_str, (size_t)std::clamp(pat.regexp_len, 0, SEARCH_STR_MAX));
        if (cached.text != text || (!cached.re && !text.empty())) {
            const char* err = nullptr;
            cached.text = text;
            cached.re = text.empty() ? nullptr : CompileText(text, &err);
        }
        EngineSpans(cached.re.get(), b, n, HIGHLIGHT_FOUND, out);
    }
}

}   // namespace

bool HighlightAllOn() {
    static std::once_flag registered;
    std::call_once(registered, [] { settings_register_bool(kSetting, true); });
    return settings_get_bool(kSetting);
}

const VidStyle& HighlightStyle(int i) {
    YASSERT(i >= 0 && i < HIGHLIGHT_MAX);
    return kStyles[i];
}

std::vector<std::string> HighlightPatterns() {
    std::vector<std::string> texts;
    for (const Pattern& p : Patterns()) texts.push_back(p.text);
    return texts;
}

const char* AddHighlight(const std::string& pattern) {
    auto& list = Patterns();
    for (const Pattern& p : list)
        if (p.text == pattern) return nullptr;
    if ((int)list.size() >= HIGHLIGHT_MAX) return kHighlightsFull;
    const char* err = nullptr;
    auto re = CompileText(pattern, &err);
    if (!re) return err;
    list.push_back({pattern, std::move(re)});
    return nullptr;
}

void RemoveHighlight(int i) {
    auto& list = Patterns();
    if (i >= 0 && i < (int)list.size()) list.erase(list.begin() + i);
}

void ClearHighlights() { Patterns().clear(); }

void LineHighlights(const VIEW_INFO* fi, const unsigned char* b, int n, std::vector<HiSpan>* out) {
    out->clear();
    while (n > 0 && (b[n - 1] == '\n' || b[n - 1] == '\r')) n--;   // matched as the search sees lines
    if (fi->pat.search_type != SEARCH_NONE && HighlightAllOn()) SearchSpans(fi, b, n, out);
    auto& list = Patterns();
    for (int i = 0; i < (int)list.size(); i++) EngineSpans(list[i].re.get(), b, n, i, out);
}

int CmdToggleHighlightAll(VIEW_INFO* fi) {
    const bool on = !HighlightAllOn();
    settings_set_bool(kSetting, on);
    if (int rc = Redraw(fi)) return rc;
    ShowMessage(fi, on ? "Every match highlighted" : "Only the found match highlighted");
    return 0;
}

namespace {

// The patterns in the pick list until ESC or Enter; Delete removes the one under the bar.
int PickHighlights(VIEW_INFO* fi) {
    for (;;) {
        auto texts = HighlightPatterns();
        if (texts.empty()) {
            ShowMessage(fi, "No highlight patterns");
            return 0;
        }
        HIST* hst = hist_create(SEARCH_STR_MAX, HIST_TEXT);
        YASSERT(hst != nullptr);
        hist_compare_exactly(hst);
        for (const std::string& t : texts) hist_add(hst, t.c_str());
        bool deleted = false;
        int picked = hist_pick(hst, 0, &deleted);
        hist_free(hst);
        if (!deleted) return 0;
        RemoveHighlight(picked);
        if (int rc = Redraw(fi)) return rc;
    }
}

}   // namespace

int CmdHighlight(VIEW_INFO* fi) {
    char text[SEARCH_STR_MAX + 1] = "";
    if (!AskPattern(fi, "Highlight: ", kHistory, text)) return 0;
    if (text[0] == '\0') {
        if (int rc = PickHighlights(fi); rc != 0) return rc;
        return Redraw(fi);
    }
    if (const char* err = AddHighlight(text)) {
        if (err == kHighlightsFull) ShowMessage(fi, err);
        else ShowMessageF(fi, "Error compiling reg exp: %s", err);
        beep();
        return 0;
    }
    return Redraw(fi);
}
