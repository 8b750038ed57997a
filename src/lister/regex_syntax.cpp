// Reads a regular expression as glibc's parser reads it with the viewer's syntax bits (the same
// tokens in the same places: an anchor or a repetition operator where no operator can stand is
// an ordinary character, an anchor is never repeated, the first ] of a list is a member), and
// writes RE2 forms of it.
#include "lister/regex_syntax.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <regex.h>
#include <vector>

#include "lister/search.h"

namespace {

// The zero-width operators as Peek finds them: ^ and $ for line edges, \` and \' for the edges of
// the searched text, \b and \B, and \< and \> for a word's start and end.
enum class Anchor { LineFirst, LineLast, BufFirst, BufLast, WordDelim, NotWordDelim, WordFirst, WordLast };

// One node of the parse tree. A Group has at most one kid (none for "()") and a Repeat exactly
// one. A Concat or Alt built by the parser holds at least two, since a lone kid is returned in its
// place.
struct Node {
    enum Kind { Empty, Char, Set, Anch, BackRef, Group, Concat, Alt, Repeat } kind = Empty;
    std::string bytes;      // Char: the character's bytes
    std::bitset<256> set;   // Set: the bytes it takes (ASCII ones only under UTF-8)
    bool wide = false;      // Set: may take a character of several bytes (UTF-8)
    Anchor anchor{};        // Anch
    char op = 0;            // Repeat: '*', '+' or '?'
    std::vector<std::unique_ptr<Node>> kids;
};
using NodeP = std::unique_ptr<Node>;

NodeP Make(Node::Kind k) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    return n;
}

// One token as Peek classifies it. A backslash escape is two bytes long and keeps the escaped byte
// in c, so an escape it does not know, such as "\.", becomes a Char token for the dot itself.
struct Token {
    enum Type {
        Char,
        Alt,
        Dup,
        Open,
        Close,
        Bracket,
        Period,
        Anch,
        BackRef,
        Word,
        NotWord,
        Space,
        NotSpace,
        Slash,
        End
    } type;
    int len = 1;
    unsigned char c = 0;
    Anchor anchor{};
};

// A recursive-descent reader: RegExp splits alternatives, Branch concatenates, Expression reads
// one atom and Repeats wraps it in operators. One token is always looked ahead in tok_, starting
// at pos_ and len_ bytes long, and Fetch steps past it. Any step that meets text it cannot read
// sets ok_ false, and then the whole parse is refused.
class Parser {
public:
    Parser(const char* re, int len, const ByteSets& sets) : re_(re), n_(len), sets_(sets) {
        // One flag per byte plus one past the end; all true means every byte starts a character,
        // as in a one-byte locale.
        first_.assign((size_t)n_ + 1, true);
        if (sets_.Utf8()) MarkFirstBytes();
    }

    // The whole expression; null when it is not read the way glibc reads it.
    bool Parse(NodeP* out) {
        // The first token is read with caret_here set, so a leading ^ is an anchor.
        Fetch(true);
        *out = RegExp(0);
        // Anything left unread, such as an unmatched ")" at the top level, refuses the pattern.
        return ok_ && tok_.type == Token::End;
    }
    int Groups() const { return groups_; }

private:
    const char* re_;
    int n_;
    const ByteSets& sets_;
    std::vector<bool> first_;   // where a character starts (glibc decodes with mbrtowc)
    int pos_ = 0;               // the current token's start
    Token tok_{Token::End};
    int len_ = 0;   // the current token's length
    bool ok_ = true;
    int groups_ = 0;

    unsigned char At(int i) const { return (unsigned char)re_[i]; }

    // Walks the pattern with mbrtowc and clears the flag of every byte after a character's first,
    // so Peek never reads those bytes as operators. An invalid or incomplete sequence, or a NUL,
    // counts as one byte and the conversion state is restored. For example, UTF-8 "é" is two bytes
    // and only the first stays marked.
    void MarkFirstBytes() {
        std::mbstate_t st{};
        for (int i = 0; i < n_;) {
            wchar_t wc;
            std::mbstate_t prev = st;
            size_t k = std::mbrtowc(&wc, re_ + i, (size_t)(n_ - i), &st);
            if (k == (size_t)-1 || k == (size_t)-2 || k == 0) {
                k = 1;
                st = prev;
            }
            for (size_t j = 1; j < k; j++) first_[(size_t)i + j] = false;
            i += (int)k;
        }
    }

    // Classifies the token at i without consuming it. caret_here says an operator may stand here
    // (at the start, after "(" or "|"), and past the first byte only that makes ^ an anchor.
    Token Peek(int i, bool caret_here) const {
        Token t{Token::Char};
        if (i >= n_) return Token{Token::End};
        t.c = At(i);
        // A continuation byte of a character is always plain.
        if (!first_[(size_t)i]) return t;
        if (t.c == '\\') {
            // A backslash as the last byte is a token of its own, which Expression refuses.
            if (i + 1 >= n_) return Token{Token::Slash};
            t.len = 2;
            t.c = At(i + 1);
            auto anchor = [&t](Anchor a) {
                t.type = Token::Anch;
                t.anchor = a;
            };
            switch (t.c) {
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                // Any digit from 1 to 9 is a back reference, whether or not that many groups
                // exist; the writer refuses every back reference.
                case '9': t.type = Token::BackRef; break;
                case '<': anchor(Anchor::WordFirst); break;
                case '>': anchor(Anchor::WordLast); break;
                case 'b': anchor(Anchor::WordDelim); break;
                case 'B': anchor(Anchor::NotWordDelim); break;
                case '`': anchor(Anchor::BufFirst); break;
                case '\'': anchor(Anchor::BufLast); break;
                case 'w': t.type = Token::Word; break;
                case 'W': t.type = Token::NotWord; break;
                case 's': t.type = Token::Space; break;
                case 'S': t.type = Token::NotSpace; break;
                default: break;
            }
            return t;
        }
        switch (t.c) {
            case '|': t.type = Token::Alt; break;
            case '*':
            case '+':
            case '?': t.type = Token::Dup; break;
            case '(': t.type = Token::Open; break;
            case ')': t.type = Token::Close; break;
            case '[': t.type = Token::Bracket; break;
            case '.': t.type = Token::Period; break;
            case '^':
                if (caret_here || i == 0) {
                    t.type = Token::Anch;
                    t.anchor = Anchor::LineFirst;
                }
                break;
            case '$':
                // $ is an anchor only as the last byte or just before | or ), so "a$b" keeps $ as
                // a literal while "a$|b" anchors it.
                if (i + 1 == n_ || Peek(i + 1, false).type == Token::Alt ||
                    Peek(i + 1, false).type == Token::Close) {
                    t.type = Token::Anch;
                    t.anchor = Anchor::LineLast;
                }
                break;
            default: break;
        }
        return t;
    }

    // Steps over the current token to the next one.
    void Fetch(bool caret_here = false) {
        pos_ += len_;
        tok_ = Peek(pos_, caret_here);
        // At the end len_ is zero, so further calls stay at n_.
        len_ = tok_.type == Token::End ? 0 : tok_.len;
    }

    // Marks the parse refused; callers check ok_ and unwind.
    NodeP Fail() {
        ok_ = false;
        return nullptr;
    }

    // Reads alternatives separated by |. An alternative left empty by a second |, by the end, or
    // by a ")" inside a group becomes an Empty node, so "a|" gives Alt(a, Empty). At the top level
    // a ")" after | goes to Branch, where Expression refuses it.
    NodeP RegExp(int nest) {
        auto alt = Make(Node::Alt);
        alt->kids.push_back(Branch(nest));
        while (ok_ && tok_.type == Token::Alt) {
            // After | an operator may stand, so ^ there is an anchor.
            Fetch(true);
            if (tok_.type != Token::Alt && tok_.type != Token::End &&
                (nest == 0 || tok_.type != Token::Close))
                alt->kids.push_back(Branch(nest));
            else alt->kids.push_back(Make(Node::Empty));
        }
        if (alt->kids.size() == 1) return std::move(alt->kids[0]);
        return alt;
    }

    // Concatenates expressions until |, the end or, inside a group, a ")". Expression yields null
    // without failing only at | or the end, so then nothing is pushed and the loop stops.
    NodeP Branch(int nest) {
        auto cat = Make(Node::Concat);
        for (;;) {
            NodeP e = Expression(nest);
            if (!ok_) return nullptr;
            if (e) cat->kids.push_back(std::move(e));
            if (tok_.type == Token::Alt || tok_.type == Token::End || (nest > 0 && tok_.type == Token::Close))
                break;
        }
        if (cat->kids.empty()) return Make(Node::Empty);
        if (cat->kids.size() == 1) return std::move(cat->kids[0]);
        return cat;
    }

    // Asks glibc which bytes the one-character pattern takes, and a pattern glibc refuses fails
    // the parse. The wide flag counts only under UTF-8.
    NodeP SetOf(const std::string& one_char, bool wide) {
        auto s = Make(Node::Set);
        if (!sets_.Members(one_char, &s->set)) return Fail();
        s->wide = sets_.Utf8() && wide;
        return s;
    }

    // Index just past the list whose [ is at i, as glibc finds its end; -1 when unclosed.
    int ListEnd(int i) const {
        // After the bracket an optional ^ is skipped, and the next byte, even a ], is a member
        // rather than the close. "[." and "[=" run up to their ".]" or "=]", and continuation
        // bytes are passed over. For example, "[]a]" ends past its second ].
        i++;
        if (i < n_ && At(i) == '^') i++;
        bool first = true;
        while (i < n_) {
            if (!first_[(size_t)i]) {
                i++;
                continue;
            }
            const unsigned char c = At(i);
            if (c == ']' && !first) return i + 1;
            first = false;
            if (c == '[' && i + 1 < n_ && (At(i + 1) == '.' || At(i + 1) == '=')) {
                const char delim = (char)At(i + 1);
                int j = i + 2;
                while (j + 1 < n_ && !(At(j) == (unsigned char)delim && At(j + 1) == ']')) j++;
                if (j + 1 >= n_) return -1;
                i = j + 2;
                continue;
            }
            i++;
        }
        return -1;
    }

    // Hands the whole list text, brackets included, to glibc. It sets len_ to that length, so the
    // next Fetch lands past the list. Under UTF-8, "[^a]" is wide and "[a-z]" is not.
    NodeP Bracket() {
        const int end = ListEnd(pos_);
        if (end < 0) return Fail();
        std::string text(re_ + pos_, (size_t)(end - pos_));
        // Under UTF-8 a list may take characters of several bytes unless it names ASCII
        // characters only and is not negated.
        bool wide = text.size() > 1 && text[1] == '^';
        for (unsigned char c : text) wide = wide || c >= 0x80;
        wide = wide || text.find("[.") != std::string::npos || text.find("[=") != std::string::npos;
        NodeP s = SetOf(text, wide);
        len_ = end - pos_;
        return s;
    }

    // Reads one atom and the operators after it. A repetition operator met here has no operand
    // before it (at a branch start, after "(" or "|", or after an anchor) and is read as a
    // literal, so "*a" matches a star and then an a.
    NodeP Expression(int nest) {
        NodeP tree;
        switch (tok_.type) {
            case Token::Char:
            case Token::Dup: {
                tree = Make(Node::Char);
                tree->bytes.push_back((char)tok_.c);
                Fetch();
                // The rest of a character of several bytes belongs to it.
                while (pos_ < n_ && !first_[(size_t)pos_]) {
                    tree->bytes.push_back((char)tok_.c);
                    Fetch();
                }
                return Repeats(std::move(tree));
            }
            case Token::Open: {
                // Groups are counted in opening order, an empty "()" included.
                groups_++;
                Fetch(true);
                tree = Make(Node::Group);
                if (tok_.type != Token::Close) {
                    NodeP inner = RegExp(nest + 1);
                    if (!ok_ || tok_.type != Token::Close) return Fail();
                    tree->kids.push_back(std::move(inner));
                }
                break;
            }
            case Token::Close: return Fail();
            case Token::Bracket: tree = Bracket(); break;
            // A back reference may be repeated: it falls through to Fetch and Repeats below.
            case Token::BackRef: tree = Make(Node::BackRef); break;
            case Token::Anch:
                tree = Make(Node::Anch);
                tree->anchor = tok_.anchor;
                Fetch();
                return tree;   // an anchor is never repeated: an operator after it is a character
            case Token::Period: tree = SetOf(".", true); break;
            case Token::Word: tree = SetOf("\\w", true); break;
            case Token::NotWord: tree = SetOf("\\W", true); break;
            case Token::Space: tree = SetOf("\\s", true); break;
            case Token::NotSpace: tree = SetOf("\\S", true); break;
            case Token::Alt:
            // No atom here; the caller ends the branch without failing.
            case Token::End: return nullptr;
            case Token::Slash: return Fail();
        }
        // Bracket or SetOf may have refused the set.
        if (!ok_) return nullptr;
        Fetch();
        return Repeats(std::move(tree));
    }

    // Wraps the atom in one Repeat per operator that follows it, the first operator innermost.
    NodeP Repeats(NodeP tree) {
        while (tok_.type == Token::Dup) {
            auto r = Make(Node::Repeat);
            r->op = (char)tok_.c;
            r->kids.push_back(std::move(tree));
            tree = std::move(r);
            Fetch();
        }
        return tree;
    }
};

// ---- What a node can match first and last

struct Ends {
    // The bytes a match of the node may begin and end with, whether the match may be empty, and
    // whether any of this is known. A default Ends, for an empty node or an anchor, has no bytes
    // and is nullable.
    std::bitset<256> first, last;
    bool nullable = true;
    bool known = true;   // false: a back reference (anything)
};

// Computes Ends bottom-up. A Char gives its character's first and last byte, a Repeat keeps its
// kid's bytes and may be empty unless its operator is +, and an Alt unites its kids. In a Concat,
// first bytes gather while every earlier kid may be empty, and last bytes restart at each kid that
// cannot be: "a?b" gives first {a, b}, last {b}, not nullable.
Ends EndsOf(const Node& n) {
    Ends e;
    switch (n.kind) {
        case Node::Empty:
        case Node::Anch: break;
        case Node::Char:
            e.first.set((unsigned char)n.bytes.front());
            e.last.set((unsigned char)n.bytes.back());
            e.nullable = false;
            break;
        case Node::Set:
            e.first = e.last = n.set;
            e.nullable = false;
            break;
        case Node::BackRef: e.known = false; break;
        case Node::Group:
            if (!n.kids.empty()) e = EndsOf(*n.kids[0]);
            break;
        case Node::Repeat:
            e = EndsOf(*n.kids[0]);
            if (n.op != '+') e.nullable = true;
            break;
        case Node::Alt:
            // Starts false so that only a nullable kid makes the alternation nullable.
            e.nullable = false;
            for (const auto& k : n.kids) {
                Ends x = EndsOf(*k);
                e.first |= x.first;
                e.last |= x.last;
                e.nullable = e.nullable || x.nullable;
                e.known = e.known && x.known;
            }
            break;
        case Node::Concat: {
            bool lead = true;   // every kid so far may be empty
            for (const auto& k : n.kids) {
                Ends x = EndsOf(*k);
                e.known = e.known && x.known;
                if (lead) e.first |= x.first;
                lead = lead && x.nullable;
                e.last = x.nullable ? e.last | x.last : x.last;
            }
            e.nullable = lead;
            break;
        }
    }
    return e;
}

// Ends of the kids [from, to) of a concatenation.
Ends EndsOfRun(const Node& cat, size_t from, size_t to) {
    // The same fold as for a Concat, over a slice; an empty slice is nullable with no bytes.
    Ends e;
    bool lead = true;
    for (size_t i = from; i < to; i++) {
        Ends x = EndsOf(*cat.kids[i]);
        e.known = e.known && x.known;
        if (lead) e.first |= x.first;
        lead = lead && x.nullable;
        e.last = x.nullable ? e.last | x.last : x.last;
    }
    e.nullable = lead;
    return e;
}

// ---- Writing RE2

const char kNever[] = "[^\\x00-\\xff]";

// Every byte is written as a \x escape, so none is special to RE2. Eight bytes hold the four
// characters and the NUL.
std::string Hex(unsigned char c) {
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02x", c);
    return b;
}

// Writes the set as a class of ranges, one per run of consecutive bytes: {a, b, c, x} gives
// "[\x61-\x63\x78]". An empty set becomes kNever, a class that no byte matches.
std::string ClassOf(const std::bitset<256>& s) {
    if (s.none()) return kNever;
    std::string out = "[";
    for (int i = 0; i < 256;) {
        if (!s[(size_t)i]) {
            i++;
            continue;
        }
        int j = i;
        while (j + 1 < 256 && s[(size_t)j + 1]) j++;
        out += Hex((unsigned char)i);
        if (j > i) out += "-" + Hex((unsigned char)j);
        i = j + 1;
    }
    return out + "]";
}

// ASCII letters, digits and underscore: the bytes RE2's \b counts as word bytes.
std::bitset<256> Re2WordBytes() {
    std::bitset<256> w;
    for (int c = 0; c < 128; c++)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            w.set((size_t)c);
    return w;
}

// Writes a tree as RE2 text in one of two forms. The exact form keeps the anchors. The filter form
// drops them and lets a wide set also take a run of bytes from 0x80 up, which only widens what it
// matches. ok_ falls to false on anything the form cannot say.
class Writer {
public:
    Writer(bool filter, const std::bitset<256>& word) : filter_(filter), word_(word) {}
    // On false the output holds a partial pattern, which TranslateRegexp then clears.
    bool Write(const Node& n, std::string* out) {
        out->clear();
        Put(n, out);
        return ok_;
    }

private:
    bool filter_;
    std::bitset<256> word_;   // glibc's word bytes, when they are RE2's; none otherwise
    bool ok_ = true;

    // Each composite is written inside a non-capturing group, so an operator or | after it applies
    // to the whole. The Char wrap does the same for a character of several bytes.
    void Put(const Node& n, std::string* out) {
        switch (n.kind) {
            case Node::Empty: break;
            case Node::Char:
                *out += "(?:";
                // RE2 (2022-06) loses a match when alternatives share a leading run of literal
                // bytes above 0x7F (read as Latin-1): such a byte is a group of its own, which
                // is never merged.
                for (unsigned char c : n.bytes) *out += c >= 0x80 ? "(" + Hex(c) + ")" : Hex(c);
                *out += ")";
                break;
            case Node::Set:
                // In the filter, a wide set also takes a byte from 0x80 up followed by any bytes
                // from 0x80 to 0xBF, standing for a character of several bytes.
                if (filter_ && n.wide) *out += "(?:" + ClassOf(n.set) + "|[\\x80-\\xff][\\x80-\\xbf]*)";
                else *out += ClassOf(n.set);
                break;
            case Node::Anch: PutAnchor(n.anchor, nullptr, 0, out); break;
            // RE2 has no back references.
            case Node::BackRef: ok_ = false; break;
            case Node::Group:
                *out += "(?:";
                if (!n.kids.empty()) Put(*n.kids[0], out);
                *out += ")";
                break;
            case Node::Concat:
                for (size_t i = 0; i < n.kids.size(); i++) {
                    // An anchor inside a concatenation is written with its neighbours at hand,
                    // which \< and \> need.
                    if (n.kids[i]->kind == Node::Anch) PutAnchor(n.kids[i]->anchor, &n, i, out);
                    else Put(*n.kids[i], out);
                }
                break;
            case Node::Alt:
                *out += "(?:";
                for (size_t i = 0; i < n.kids.size(); i++) {
                    if (i > 0) *out += "|";
                    Put(*n.kids[i], out);
                }
                *out += ")";
                break;
            case Node::Repeat:
                *out += "(?:";
                Put(*n.kids[0], out);
                *out += ")";
                *out += n.op;
                break;
        }
    }

    // Anchor kid i of the concatenation cat (null when it stands alone).
    void PutAnchor(Anchor a, const Node* cat, size_t i, std::string* out) {
        if (filter_) return;   // the file's bytes have other line ends and no chunk edges
        switch (a) {
            // In multi-line mode ^ and $ hold at every line edge within the text, while \A and \z
            // hold only at its ends.
            case Anchor::LineFirst: *out += "(?m:^)"; return;
            case Anchor::LineLast: *out += "(?m:$)"; return;
            case Anchor::BufFirst: *out += "\\A"; return;
            case Anchor::BufLast: *out += "\\z"; return;
            case Anchor::WordDelim:
            case Anchor::NotWordDelim:
                // When glibc's word bytes differ from RE2's, \b could disagree, so the exact form
                // is refused.
                if (word_.none()) ok_ = false;
                *out += a == Anchor::WordDelim ? "\\b" : "\\B";
                return;
            case Anchor::WordFirst:
            case Anchor::WordLast: break;
        }
        // RE2 has only \b: a word start is a \b before something that starts with a word
        // character, a word end one after something that ends with one.
        if (word_.none() || cat == nullptr) {
            // A lone anchor, such as a whole alternative, has no neighbours to look at.
            ok_ = false;
            return;
        }
        // "\<" looks at the kids after it and "\>" at those before it. That side must be known and
        // never empty. If all its bytes are word bytes \b is exact, if none are the anchor can
        // never hold and kNever is written, and a mix is refused. So "\<ab" gives \b and "\< x"
        // gives kNever.
        Ends e = a == Anchor::WordFirst ? EndsOfRun(*cat, i + 1, cat->kids.size()) : EndsOfRun(*cat, 0, i);
        const std::bitset<256>& side = a == Anchor::WordFirst ? e.first : e.last;
        if (!e.known || e.nullable) ok_ = false;
        else if ((side & ~word_).none()) *out += "\\b";
        else if ((side & word_).none()) *out += kNever;
        else ok_ = false;
    }
};

// True when some node of the tree has the kind.
bool HasKind(const Node& n, Node::Kind k) {
    if (n.kind == k) return true;
    for (const auto& c : n.kids)
        if (HasKind(*c, k)) return true;
    return false;
}

// True when the tree holds \` or \'.
bool HasBufferAnchor(const Node& n) {
    if (n.kind == Node::Anch && (n.anchor == Anchor::BufFirst || n.anchor == Anchor::BufLast)) return true;
    for (const auto& c : n.kids)
        if (HasBufferAnchor(*c)) return true;
    return false;
}

// True when a character or set in the tree can take a line feed; anchors such as $ do not count.
bool MayHoldNewline(const Node& n) {
    if (n.kind == Node::Char && n.bytes == "\n") return true;
    if (n.kind == Node::Set && n.set['\n']) return true;
    for (const auto& c : n.kids)
        if (MayHoldNewline(*c)) return true;
    return false;
}

}   // namespace

// Compiles the one-character pattern with the viewer's syntax and probes each byte in range as a
// one-byte text. It keeps a byte when re_search finds a match at position 0. Under UTF-8 only
// bytes below 0x80 are probed. re_set_syntax sets glibc's global syntax options.
bool ByteSets::Members(const std::string& one_char, std::bitset<256>* out) const {
    re_pattern_buffer pb;
    // A zeroed buffer lets glibc allocate the compiled pattern and leaves it with no fastmap or
    // translate table.
    std::memset(&pb, 0, sizeof pb);
    re_set_syntax(SearchRegexpSyntax());
    if (re_compile_pattern(one_char.data(), one_char.size(), &pb) != nullptr) {
        regfree(&pb);
        return false;
    }
    out->reset();
    const int top = utf8_ ? 128 : 256;
    for (int c = 0; c < top; c++) {
        const char b = (char)c;
        if (re_search(&pb, &b, 1, 0, 1, nullptr) == 0) out->set((size_t)c);
    }
    regfree(&pb);
    return true;
}

// Parses once and writes both forms from the same tree. A pattern the reader refuses leaves every
// field at its default. The empty pattern yields an Empty tree.
Re2Forms TranslateRegexp(const char* re, int len, const ByteSets& sets) {
    Re2Forms f;
    NodeP root;
    Parser p(re, len, sets);
    if (!p.Parse(&root)) return f;
    if (!root) root = Make(Node::Empty);
    f.parsed = true;
    f.backref = HasKind(*root, Node::BackRef);
    f.newline = MayHoldNewline(*root);
    f.buffer = HasBufferAnchor(*root);
    std::bitset<256> word;
    // If glibc refuses "\w", word stays empty and every word operator is refused.
    if (sets.Members("\\w", &word)) {
        std::bitset<256> re2 = Re2WordBytes();
        if (word != re2) word.reset();   // RE2's \b would not be glibc's
    }
    Writer exact(false, word);
    if (!exact.Write(*root, &f.exact)) f.exact.clear();
    Writer filter(true, word);
    // The file's bytes are cut after line feeds, so a pattern whose match may hold one gets no
    // filter.
    if (f.newline || !filter.Write(*root, &f.filter)) f.filter.clear();
    return f;
}

namespace {

// The bytes a kid of the top-level concatenation may show next to a run: its first (or last)
// byte; every byte when it may be empty or is not a character or a set (repeated or not).
std::bitset<256> SideOf(const Node* n, bool first) {
    std::bitset<256> all;
    all.set();
    // No neighbour: the run is at the pattern's edge and any byte may stand beside it.
    if (n == nullptr) return all;
    // A + repeat is never empty, so its kid's end bytes are the ones shown. A * or ? repeat falls
    // through to every byte below.
    if (n->kind == Node::Repeat && n->op == '+') return SideOf(n->kids[0].get(), first);
    if (n->kind == Node::Char) {
        std::bitset<256> b;
        b.set((unsigned char)(first ? n->bytes.front() : n->bytes.back()));
        return b;
    }
    if (n->kind != Node::Set) return all;
    std::bitset<256> b = n->set;
    if (n->wide)
        for (int c = 0x80; c < 256; c++) b.set((size_t)c);   // a character of several bytes
    return b;
}

}   // namespace

// Looks only at a pattern that is a concatenation at its top level. It seeks the first kid from
// which consecutive Char kids spell lit exactly, then takes the sides of the neighbouring kids.
// For example, "x+abc[0-9]" with lit "abc" gives before {x} and after the digits. On false both
// sides stay all 256.
bool LiteralGuards(const char* re, int len, const ByteSets& sets, const unsigned char* lit, int lit_len,
                   std::bitset<256>* before, std::bitset<256>* after) {
    before->set();
    after->set();
    NodeP root;
    Parser p(re, len, sets);
    if (!p.Parse(&root) || !root || root->kind != Node::Concat || lit_len <= 0) return false;
    const auto& kids = root->kids;
    const std::string want((const char*)lit, (size_t)lit_len);
    for (size_t i = 0; i < kids.size(); i++) {
        std::string run;
        // The run grows only through Char kids and stops once it is as long as lit, so a run that
        // overshoots or is broken by another node is passed over.
        for (size_t j = i; j < kids.size() && kids[j]->kind == Node::Char && run.size() < want.size(); j++) {
            run += kids[j]->bytes;
            if (run == want) {
                *before = SideOf(i > 0 ? kids[i - 1].get() : nullptr, false);
                *after = SideOf(j + 1 < kids.size() ? kids[j + 1].get() : nullptr, true);
                return true;
            }
        }
    }
    return false;
}
