#pragma once
// Reading the manual page doc/vek.6 as a reader sees it: the text of its roff
// lines and the tagged paragraphs (.TP) of a section, for the tests that hold
// the page against the engine.

#include <cstring>
#include <string>
#include <vector>

#include "transcript.h"

// Text of a roff line without font changes and escapes.
inline std::string roff_plain(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'f' && i + 1 < s.size()) i++;  // \fB \fI \fR \fP
        else if (c == '-') out += '-';
        else if (c == 'e') out += '\\';
        else if (c == '(' && s.compare(i + 1, 2, "dq") == 0) out += '"', i += 2;
        else if (c == '(' && i + 2 < s.size()) i += 2;  // other two-letter glyphs
        // \& and anything else print nothing here
    }
    return out;
}

// The arguments of a macro line, with quotes removed.
inline std::vector<std::string> macro_args(const std::string &line) {
    std::vector<std::string> args;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') i++;
        if (i >= line.size()) break;
        std::string arg;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) close = line.size();
            arg = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            arg = line.substr(i, end - i);
            i = end;
        }
        args.push_back(arg);
    }
    return args;
}

// What a text or font-macro line prints; other requests print nothing.
inline std::string roff_line_text(const std::string &line) {
    if (line.empty() || line[0] != '.') return roff_plain(line);
    std::string macro = line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
    std::vector<std::string> args = macro_args(line);
    std::string out;
    if (macro == "B" || macro == "I") {
        for (size_t i = 0; i < args.size(); i++) out += (i ? " " : "") + args[i];
    } else if (macro.size() == 2 && strchr("BIR", macro[0]) && strchr("BIR", macro[1])) {
        for (const std::string &a : args) out += a;  // alternating fonts, no blanks between
    } else {
        return "";
    }
    return roff_plain(out);
}

struct PAGE_ENTRY {
    std::string synopsis;  // the tag line: the command and its arguments
    std::string text;      // the paragraph, lines joined by blanks
};

// The tagged paragraphs of one section of the page, in page order.
inline std::vector<PAGE_ENTRY> page_entries(const std::string &page, const std::string &section) {
    std::vector<PAGE_ENTRY> entries;
    std::vector<std::string> lines = lines_of(page);
    bool in_section = false;
    PAGE_ENTRY *open = nullptr;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        if (l.rfind(".SH", 0) == 0) {
            std::vector<std::string> a = macro_args(l);
            std::string name;
            for (const std::string &w : a) name += (name.empty() ? "" : " ") + w;
            in_section = name == section;
            open = nullptr;
            continue;
        }
        if (!in_section) continue;
        if (l == ".TP" && i + 1 < lines.size()) {
            entries.push_back({roff_line_text(lines[++i]), ""});
            open = &entries.back();
            continue;
        }
        if (l == ".PP" || l.rfind(".SS", 0) == 0) {
            open = nullptr;
            continue;
        }
        if (!open) continue;
        std::string t = roff_line_text(l);
        if (t.empty()) continue;
        if (!open->text.empty()) open->text += ' ';
        open->text += t;
    }
    return entries;
}

inline std::string first_word(const std::string &s) { return s.substr(0, s.find(' ')); }
