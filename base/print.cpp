// print and sprint: printf-style formatting with the engine's own conversions.
#include "base/print.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/session.h"

PRINT_CONVERSIONS print_conversions = {nullptr, nullptr, nullptr, nullptr, nullptr};

static const char CONVERSION_LETTERS[] = "BcCEfiILMpPRsSTuVxX%";

// Turns the collected conversion into a printf one ending in `letter`,
// dropping an `l` (used by %lM and %lI only) when `drop_l` is set.
static void respec(char *out, const char *spec, size_t spec_len, const char *letter, int drop_l) {
    size_t k = 0;
    for (size_t i = 0; i + 1 < spec_len && k < 60; i++) {
        if (drop_l && spec[i] == 'l') continue;
        out[k++] = spec[i];
    }
    for (const char *p = letter; *p && k < 63; p++) out[k++] = *p;
    out[k] = 0;
}

// The shared formatter. Writes into out (capacity limit) and returns the
// length. When the text does not fit, *overflow is set and what fitted stays;
// the error line is printed when `report` is set.
static size_t format_text(char *out, size_t limit, const char *format, va_list *ap, int report, int *overflow) {
    *overflow = 0;
    size_t len = 0;
    out[0] = 0;
    const char *f = format;
    while (*f) {
        char piece_spec[64];
        int n;  // length of the piece written at out + len
        size_t room = limit - len;
        if (*f != '%') {
            if (len + 1 >= limit) goto too_long;
            out[len++] = *f++;
            out[len] = 0;
            continue;
        }
        {
            const char *start = f++;
            while (*f && !strchr(CONVERSION_LETTERS, *f)) f++;
            if (!*f) {
                printf("ERROR: invalid format specifier, fmt=%s\n", start);
                return len;
            }
            char letter = *f++;
            size_t spec_len = (size_t)(f - start);
            char spec[64];
            if (spec_len > 60) spec_len = 60;
            memcpy(spec, start, spec_len);
            spec[spec_len] = 0;
            int has_l = memchr(spec, 'l', spec_len) != nullptr;
            const char *plain = nullptr;  // engine text used unchanged
            const char *as_string = nullptr;  // engine text formatted with the flags
            switch (letter) {
            case '%':
                plain = "%";
                break;
            case 'c':
            case 'i':
            case 'u':
            case 'x':
                n = snprintf(out + len, room, spec, va_arg(*ap, int));
                goto check;
            case 'p':
                n = snprintf(out + len, room, spec, va_arg(*ap, void *));
                goto check;
            case 'f':
                n = snprintf(out + len, room, spec, va_arg(*ap, double));
                goto check;
            case 's':
                if (strchr(spec, '*')) {
                    int width = va_arg(*ap, int);
                    n = snprintf(out + len, room, spec, width, va_arg(*ap, const char *));
                } else {
                    n = snprintf(out + len, room, spec, va_arg(*ap, const char *));
                }
                goto check;
            case 'L':
                respec(piece_spec, spec, spec_len, PRIu64, 1);
                n = snprintf(out + len, room, piece_spec, va_arg(*ap, uint64_t));
                goto check;
            case 'X':
                plain = hex64_text(va_arg(*ap, uint64_t));
                break;
            case 'M':
                if (has_l) {
                    const uint32_t *list = va_arg(*ap, const uint32_t *);
                    as_string = print_conversions.move_list ? print_conversions.move_list(list) : "";
                } else {
                    uint32_t move = va_arg(*ap, unsigned);
                    as_string = print_conversions.move ? print_conversions.move(move) : "";
                }
                break;
            case 'V':
                as_string = value_text((int16_t)va_arg(*ap, int));
                break;
            case 'T':
                as_string = time_text(va_arg(*ap, int));
                break;
            case 'S':
                plain = square_text(va_arg(*ap, int));
                break;
            case 'C':
                plain = va_arg(*ap, int) == 1 ? "black" : "white";
                break;
            case 'P': {
                static const char *names[7] = {"pawn", "knight", "bishop", "rook", "queen", "king", ""};
                int p = va_arg(*ap, int) & 0xFF;
                plain = p < 7 ? names[p] : "";
                break;
            }
            case 'R': {
                int rp = va_arg(*ap, int);
                plain = print_conversions.return_point ? print_conversions.return_point(rp) : "";
                break;
            }
            case 'E': {
                const void *block = va_arg(*ap, const void *);
                plain = print_conversions.search_block ? print_conversions.search_block(block) : "";
                break;
            }
            case 'B': {
                const void *position = va_arg(*ap, const void *);
                plain = print_conversions.board ? print_conversions.board(position) : "";
                break;
            }
            case 'I':
                if (has_l) {
                    uint64_t a = va_arg(*ap, uint64_t);
                    plain = bitboard_pair_text(a, va_arg(*ap, uint64_t));
                } else {
                    plain = bitboard_text(va_arg(*ap, uint64_t));
                }
                break;
            }
            if (as_string) {
                respec(piece_spec, spec, spec_len, "s", 1);
                n = snprintf(out + len, room, piece_spec, as_string);
            } else {
                n = snprintf(out + len, room, "%s", plain ? plain : "");
            }
        check:
            if (n < 0 || len + (size_t)n >= limit) {
                out[len] = 0;
                goto too_long;
            }
            len += (size_t)n;
        }
    }
    return len;
too_long:
    *overflow = 1;
    if (report) printf("ERROR: print consumes too many characters, fmt=%s\n", format);
    return len;
}

void log_write(const char *text) { log_bytes(text, strlen(text)); }

static int line_open = 0;  // the last text printed did not end its line

int print_line_open() { return line_open; }

// Whether the line starting at `s` begins with a word a UCI GUI reads.
static int uci_protocol_line(const char *s, size_t n) {
    static const char *const words[] = {"id",   "uciok",  "readyok", "bestmove", "copyprotection",
                                        "info", "option", "registration", nullptr};
    size_t w = 0;
    while (w < n && s[w] != ' ' && s[w] != '\n') w++;
    for (const char *const *word = words; *word; word++)
        if (strlen(*word) == w && memcmp(*word, s, w) == 0) return 1;
    return 0;
}

// A UCI GUI takes every line for a command of its protocol: any other text
// (messages, results) reaches it as "info string" lines, and blank lines not at all.
static void print_for_uci(const char *text, size_t len, std::string *out) {
    for (size_t i = 0; i < len;) {
        const char *nl = (const char *)memchr(text + i, '\n', len - i);
        size_t end = nl ? (size_t)(nl - text) + 1 : len;
        if (!line_open) {
            if (text[i] == '\n') {
                i = end;
                continue;
            }
            if (!uci_protocol_line(text + i, end - i)) *out += "info string ";
        }
        out->append(text + i, end - i);
        line_open = text[end - 1] != '\n';
        i = end;
    }
}

static int uci_verbatim = 0;

void print_uci_verbatim(int on) { uci_verbatim = on; }

static void print_text(const char *text, size_t len) {
    if (shell.mode == MODE_UCI && !uci_verbatim) {
        std::string out;
        print_for_uci(text, len, &out);
        fwrite(out.data(), 1, out.size(), stdout);
        log_bytes(out.data(), out.size());
        return;
    }
    if (len > 0) line_open = text[len - 1] != '\n';
    fwrite(text, 1, len, stdout);
    log_bytes(text, len);
}

// The largest text one print may produce: an echoed input line of the
// longest length the reader takes, and room for the text around it.
enum { PRINT_TEXT_MAX = 2 * LINE_MAX_CHARS + 4096 };

// Formats into `text` (512 characters) or, when that does not hold it all, into
// a buffer grown to fit, so that no line is ever cut: a long principal
// variation or a long message comes out whole. Returns the buffer used.
static char *format_growing(char *text, size_t size, size_t *len, const char *format, va_list ap) {
    char *out = text;
    for (;;) {
        va_list copy;
        va_copy(copy, ap);
        int overflow;
        *len = format_text(out, size, format, &copy, size >= (size_t)PRINT_TEXT_MAX, &overflow);
        va_end(copy);
        if (!overflow || size >= (size_t)PRINT_TEXT_MAX) return out;
        if (out != text) free(out);
        size = size * 8 < (size_t)PRINT_TEXT_MAX ? size * 8 : (size_t)PRINT_TEXT_MAX;
        out = (char *)malloc(size);
        if (!out) {
            // Without memory for more, the text that fits is better than none.
            va_copy(copy, ap);
            *len = format_text(text, 512, format, &copy, 1, &overflow);
            va_end(copy);
            return text;
        }
    }
}

void print(const char *format, ...) {
    char small[512];
    size_t len;
    va_list ap;
    va_start(ap, format);
    char *text = format_growing(small, sizeof small, &len, format, ap);
    va_end(ap);
    print_text(text, len);
    if (text != small) free(text);
}

void sprint(char *destination, size_t size, const char *format, ...) {
    if (size == 0) return;
    char stack_text[1024];
    char *text = size + 1 <= sizeof stack_text ? stack_text : new char[size + 1];
    va_list ap;
    va_start(ap, format);
    int overflow;
    size_t len = format_text(text, size, format, &ap, 1, &overflow);
    va_end(ap);
    memcpy(destination, text, len + 1);
    if (text != stack_text) delete[] text;
}

// Mate distances in moves. A score past the mate scores (which a parameter
// set can make the evaluation give) still reads as a mate in one, or as
// mated now, never as "+#0" or a negative distance.
static int mate_in(int v) {
    int n = (32768 - v) >> 1;
    return n < 1 ? 1 : n;
}

static int mated_in(int v) {
    int n = (v + 32767) >> 1;
    return n < 0 ? 0 : n;
}

const char *value_text(int value) {
    static char text[32];
    int v = (int16_t)value;
    if (shell.mode == MODE_UCI) {
        if (v >= 32639)
            snprintf(text, sizeof text, "mate %i", mate_in(v));
        else if (v <= -32639)
            snprintf(text, sizeof text, "mate -%i", mated_in(v));
        else
            snprintf(text, sizeof text, "cp %i", v);
    } else {
        if (v >= 32639)
            snprintf(text, sizeof text, "+#%i", mate_in(v));
        else if (v <= -32639)
            snprintf(text, sizeof text, "-#%i", mated_in(v));
        else
            snprintf(text, sizeof text, "%+.2f", v / 100.0);
    }
    return text;
}

const char *time_text(int t) {
    static char text[32];
    if (t < 60000)
        snprintf(text, sizeof text, "%.3f", t / 1000.0);
    else if (t < 3600000)
        snprintf(text, sizeof text, "%i:%02i", t / 60000, (t % 60000) / 1000);
    else
        snprintf(text, sizeof text, "%i:%02i:%02i", t / 3600000, (t % 3600000) / 60000, (t % 60000) / 1000);
    return text;
}

const char *square_text(int square) {
    static char text[3];
    text[0] = (char)('A' + (square & 7));
    text[1] = (char)('1' + ((square >> 3) & 7));
    text[2] = 0;
    return text;
}

static size_t bitboard_row(char *out, uint64_t b, int rank) {
    for (int file = 0; file < 8; file++) {
        out[2 * file] = (b >> (rank * 8 + file)) & 1 ? '1' : '0';
        out[2 * file + 1] = ' ';
    }
    return 16;
}

const char *bitboard_text(uint64_t b) {
    static char text[256];
    size_t k = 0;
    for (int rank = 7; rank >= 0; rank--) {
        k += (size_t)snprintf(text + k, sizeof text - k, " %i  ", rank + 1);
        k += bitboard_row(text + k, b, rank);
        text[k++] = '\n';
    }
    snprintf(text + k, sizeof text - k, "    a b c d e f g h\n");
    return text;
}

const char *bitboard_pair_text(uint64_t a, uint64_t b) {
    static char text[512];
    size_t k = 0;
    for (int rank = 7; rank >= 0; rank--) {
        k += (size_t)snprintf(text + k, sizeof text - k, " %i  ", rank + 1);
        k += bitboard_row(text + k, a, rank);
        text[k++] = '\t';
        k += bitboard_row(text + k, b, rank);
        text[k++] = '\n';
    }
    snprintf(text + k, sizeof text - k, "    A B C D E F G H \tA B C D E F G H\n");
    return text;
}

const char *hex64_text(uint64_t x) {
    static char text[32];
    snprintf(text, sizeof text, "%#010x%08x", (unsigned)(x >> 32), (unsigned)x);
    return text;
}
