// The engine options of the GUIs: the table, its announcement and setting.
#include "shell/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/print.h"
#include "base/session.h"
#include "base/shipped.h"
#include "base/tokens.h"
#include "board/board.h"
#include "syzygy/egbb.h"
#include "eval/network.h"
#include "eval/params.h"
#include "eval/wdl.h"
#include "search/hash.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timectl.h"
#include "book/choice.h"
#include "shell/shell.h"

static EVAL_PARAM *builtin_params = nullptr;

// Why a table could not be had, with what can be had: "about N MB can be
// had for it (LIMIT)".
static std::string memory_room_text() {
    const char *by = nullptr;
    uint64_t room = hash_room_bytes(trans_table.bucket_count * sizeof(HASH_BUCKET), &by);
    return "about " + std::to_string(room >> 20) + " MB can be had for it (" + by + "); the table stays " +
           std::to_string(trans_table.bucket_count * sizeof(HASH_BUCKET) >> 20) + " MB";
}

static void apply_hash(const char *value) {
    trans_size_commanded = true;
    if (!option_size_trans_table(atoll(value)))
        option_error("not enough memory for a hash of %s", (std::string(value) + " MB: " + memory_room_text()).c_str());
}

static void apply_clear_hash(const char *) { clear_search_tables(); }

static int is_true(const char *value) { return strcmp(value, "true") == 0 || strcmp(value, "1") == 0; }

static void apply_ponder(const char *value) { shell.ponder_on = is_true(value); }

// The rules are the same either way; it says how castling is written (the
// king taking its own rook) and how a FEN's castling field is.
static void apply_chess960(const char *value) { chess960 = is_true(value); }

static void apply_own_book(const char *value) { book_on = is_true(value); }

static void apply_book_best_move(const char *value) { book_settings.best = is_true(value); }

static void apply_book_depth(const char *value) { book_settings.depth = atoi(value); }

// As bookl: a regular file of VEK's or Polyglot's kind; an empty name closes
// the book.
static void apply_book_file(const char *value) {
    if (!*value) {
        book_use_file(nullptr, BOOK_KIND_VEK_TABLE, 0);
        return;
    }
    struct stat st;
    FILE *file = stat(value, &st) == 0 && S_ISREG(st.st_mode) ? fopen(value, "rb") : nullptr;
    if (!file) {
        option_error("cannot open the book file %s: the open book stays", path_for_message(value).c_str());
        return;
    }
    long long records = 0;
    int kind = book_kind_of(file, &records);
    if (kind < 0) {
        fclose(file);
        option_error("%s is neither a VEK nor a Polyglot book: the open book stays", path_for_message(value).c_str());
        return;
    }
    book_use_file(file, kind, records);
}

// A relative network name that is not found from the working directory is
// looked for beside the command file that names it (`base_file`), so that a
// parameter set can name the network that sits beside it.
static std::string name_beside(const char *name, const char *base_file) {
    struct stat st;
    if (name[0] == '/' || stat(name, &st) == 0) return name;
    const char *slash = base_file ? strrchr(base_file, '/') : nullptr;
    std::string beside = slash ? std::string(base_file, (size_t)(slash - base_file + 1)) + name : name;
    if (stat(beside.c_str(), &st) == 0) return beside;
    // A file VEK ships, by its bare name, where the engine finds its files.
    std::string shipped = shipped_file(name, "params/");
    return shipped.empty() ? beside : shipped;
}

// Whether the network in force came from a parameter file: a later parameter
// file that names none puts the built-in evaluation back with the built-in
// weights.
static bool network_from_parameter_file = false;
// Whether a command (the console, VEK.ini, a GUI) has named a network or a
// parameter file: the GUI's default set then stays out.
static bool weights_commanded = false;

// Loads the network `name` (empty: the built-in evaluation back) and says
// what is in force; a file that fails a check is refused, saying why, and the
// evaluation in force stays. Returns whether the change was made.
static bool use_eval_file(const char *name, const char *base_file) {
    char text[1200];
    weights_commanded = true;
    if (!*name) {
        network_unload();
    } else {
        std::string path = name_beside(name, base_file);
        std::string shown = path_for_message(path.c_str());
        char why[400];
        if (!network_load(path.c_str(), shown.c_str(), why, sizeof why)) {
            snprintf(text, sizeof text, "%s: %s: the evaluation in force stays", shown.c_str(), why);
            option_error("%s", text);
            return false;
        }
    }
    network_from_parameter_file = false;
    if (shell.mode == MODE_UCI)
        print("info string %s\n", network_description());
    else if (shell.mode != MODE_XBOARD && shell.mode != MODE_XBOARD_ANALYZE)
        print("%s\n", network_description());
    return true;
}

static void apply_eval_file(const char *value) { use_eval_file(value, nullptr); }

// evalfile [FILE]: a relative name read from a command file may sit beside it.
void cmd_evalfile() {
    if (token_count > 2) {
        print("Usage: evalfile [network_file]\n");
        return;
    }
    std::string name = token_count == 2 ? tokens[1] : "";
    use_eval_file(name.c_str(), command_file_being_read());
}

// One line of a parameter file: an `evalparam` line with a row number of the
// table and as many values as the row has cells (a single value for a one-cell
// row), an `evalfile` line naming at most one network file, or a blank or #
// comment line. Returns 1 for an evalparam line, 2 for an evalfile line, 0 to
// skip, -1 for a line that is none of these.
static int parameter_line_kind(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    if (words.empty() || words[0][0] == '#') return 0;
    if (words[0] == "evalfile") return words.size() <= 2 ? 2 : -1;
    if (words[0] != "evalparam" || words.size() < 3) return -1;
    char *end;
    long n = strtol(words[1].c_str(), &end, 10);
    if (*end || n < 0 || n >= EVAL_PARAM_ROWS) return -1;
    const EVAL_PARAM &row = eval_params[n];
    long cells = row.dims == 0 ? 1 : row.dims == 1 ? row.size1 : (long)row.size1 * row.size2;
    if (row.dims != 0 && (long)words.size() - 2 != cells) return -1;
    for (size_t k = 2; k < words.size(); k++) {
        strtol(words[k].c_str(), &end, 10);
        if (*end) return -1;
    }
    return 1;
}

// The built-in weights, then the file's lines; a file with any line that is
// not a parameter line changes nothing. Returns whether the file was read
// and any network it names is in force.
static bool load_parameter_file(const char *value) {
    weights_commanded = true;
    // A bare name not in the working directory may be a set VEK ships.
    std::string shipped = name_beside(value, nullptr);
    if (*value) value = shipped.c_str();
    std::vector<std::string> lines;
    std::string network_name;
    bool names_network = false;
    if (*value) {
        struct stat st;
        FILE *f = stat(value, &st) == 0 && S_ISREG(st.st_mode) ? fopen(value, "r") : nullptr;
        if (!f) {
            option_error("cannot open the parameter file %s: the weights are left as they were", path_for_message(value).c_str());
            return false;
        }
        char *buffer = nullptr;
        size_t capacity = 0;
        ssize_t n;
        int bad = 0;
        while (!bad && (n = getline(&buffer, &capacity, f)) >= 0) {
            while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) n--;
            std::string line(buffer, (size_t)n);
            int kind = n > LINE_MAX_CHARS ? -1 : parameter_line_kind(line);
            if (kind < 0) bad = 1;
            if (kind == 1) lines.push_back(line);
            if (kind == 2) {
                names_network = true;
                size_t at = line.find("evalfile") + 8;
                while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
                size_t end = at;
                while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') end++;
                network_name = line.substr(at, end - at);
            }
        }
        free(buffer);
        fclose(f);
        if (bad) {
            option_error("%s holds a line that is no evalparam line of the table: the weights are left as they were",
                         path_for_message(value).c_str());
            return false;
        }
    }
    if (!builtin_params) {
        option_error("no memory to keep the built-in weights: %s is not read", path_for_message(value).c_str());
        return false;
    }
    eval_param_set_copy(eval_params, builtin_params);
    eval_params_changed();
    // Through the evalparam handler itself: the xboard and UCI tables have no
    // such command to dispatch to.
    for (const std::string &line : lines) {
        snprintf(command_text, sizeof command_text, "%s", line.c_str());
        tokenize(" \t\r\n");
        cmd_evalparam();
    }
    // The network last, named beside the file; one that came from an earlier
    // parameter file goes when this one names none.
    if (names_network) {
        if (!use_eval_file(network_name.c_str(), value)) return false;
        if (!network_name.empty()) network_from_parameter_file = true;
    } else if (network_from_parameter_file) {
        use_eval_file("", nullptr);
    }
    return true;
}

static void apply_parameter_file(const char *value) { load_parameter_file(value); }

// The log in a new file; "" stops it.
static void apply_log_file(const char *value) {
    char why[200];
    if (!log_use(value, why, sizeof why))
        option_error("%s", (path_for_message(value) + ": " + why + ": the log is left as it was").c_str());
}

// log FILE | log off | log size N: where the log goes, and its cap (a size
// as `hash` reads it; 0: none). Without arguments, what is in force.
void cmd_log() {
    if (token_count == 1) {
        if (*log_name())
            print("log: %s, cap %llu bytes, then one older file %s.1\n", path_for_message(log_name()).c_str(),
                  (unsigned long long)log_cap(), path_for_message(log_name()).c_str());
        else
            print("log: off\n");
        return;
    }
    if (token_count == 3 && strcmp(tokens[1], "size") == 0) {
        int64_t bytes = hash_size_bytes(tokens[2]);  // the sizes `hash` reads
        if (bytes < 0) {
            print("Usage: log [file_name | off | size bytes]\n");
            return;
        }
        log_set_cap((uint64_t)bytes);
        print("log cap set to %s\n", tokens[2]);
        return;
    }
    if (token_count != 2) {
        print("Usage: log [file_name | off | size bytes]\n");
        return;
    }
    const char *name = strcmp(tokens[1], "off") == 0 ? "" : tokens[1];
    char why[200];
    if (!log_use(name, why, sizeof why)) {
        print("%s: %s: the log is left as it was\n", path_for_message(name).c_str(), why);
        return;
    }
}

static void apply_threads(const char *value) {
    if (!threads_set(atoi(value)))
        option_error("not enough memory for %s", (std::string(value) + " threads: " + std::to_string(threads_count()) +
                                                   " kept").c_str());
}

static void apply_move_overhead(const char *value) { search_limits.move_overhead = atoi(value); }

// What a table load or a default found, in the protocol's form. To xboard it
// is a comment line even when the folders held no tables: XBoard sends its
// default path (/EGT/Syzygy) at every start, and an error there would pop up
// each time.
static void protocol_note(const char *text) {
    if (shell.mode == MODE_UCI)
        print("info string %s\n", text);
    else if (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE)
        print("# %s\n", text);
    else
        print("%s\n", text);
}

static void use_table_folders(const char *folders) {
    static char report[8192];
    egbb_use_folders(folders, report, sizeof report);
    // A line for what was found, then one for each file left out.
    for (char *line = report; line;) {
        char *next = strchr(line, '\n');
        if (next) *next++ = 0;
        protocol_note(line);
        line = next;
    }
}

// An empty path names no folders: the tables in use stay.
static void apply_multi_pv(const char *value) { search_limits.multi_pv = atoi(value); }

static void apply_limit_strength(const char *value) { strength.limited = is_true(value); }

static void apply_elo(const char *value) { strength.elo = atoi(value); }

static void apply_syzygy_path(const char *value) {
    if (*value) use_table_folders(value);
}

static void apply_syzygy_probe_depth(const char *value) { egbb_probe_depth = atoi(value); }

static void apply_syzygy_fifty_rule(const char *value) {
    egbb_fifty_rule = is_true(value);
    egbb_settings_changed();
}

static void apply_syzygy_probe_limit(const char *value) { egbb_probe_limit = atoi(value); }

static void apply_show_wdl(const char *value) { wdl_shown = is_true(value); }

//  name             kind           protocols                 default  range          applies
static const ENGINE_OPTION option_table[] = {
    {"Hash", OPTION_SPIN, OPTION_UCI, "1", 1, 65536, apply_hash},
    {"Clear Hash", OPTION_BUTTON, OPTION_UCI | OPTION_XBOARD, "", 0, 0, apply_clear_hash},
    {"Ponder", OPTION_CHECK, OPTION_UCI, "true", 0, 0, apply_ponder},
    {"OwnBook", OPTION_CHECK, OPTION_UCI | OPTION_XBOARD, "true", 0, 0, apply_own_book},
    {"Book File", OPTION_FILE, OPTION_UCI | OPTION_XBOARD, "", 0, 0, apply_book_file},
    {"Book Best Move", OPTION_CHECK, OPTION_UCI | OPTION_XBOARD, "false", 0, 0, apply_book_best_move},
    {"Book Depth", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, "0", 0, 1000, apply_book_depth},
    {"Parameter File", OPTION_FILE, OPTION_UCI | OPTION_XBOARD, "", 0, 0, apply_parameter_file},
    {"EvalFile", OPTION_FILE, OPTION_UCI | OPTION_XBOARD, "", 0, 0, apply_eval_file},
    {"Threads", OPTION_SPIN, OPTION_UCI, "1", 1, THREADS_MAX, apply_threads},
    {"Log File", OPTION_FILE, OPTION_UCI | OPTION_XBOARD, LOG_NAME_DEFAULT, 0, 0, apply_log_file},
    {"Move Overhead", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, "0", 0, 5000, apply_move_overhead},
    {"MultiPV", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, "1", 1, MULTI_PV_MAX, apply_multi_pv},
    {"SyzygyPath", OPTION_STRING, OPTION_UCI, "", 0, 0, apply_syzygy_path},
    {"SyzygyProbeDepth", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, "1", 1, 100, apply_syzygy_probe_depth},
    {"Syzygy50MoveRule", OPTION_CHECK, OPTION_UCI | OPTION_XBOARD, "true", 0, 0, apply_syzygy_fifty_rule},
    {"SyzygyProbeLimit", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, "7", 0, 7, apply_syzygy_probe_limit},
    {"UCI_Chess960", OPTION_CHECK, OPTION_UCI, "false", 0, 0, apply_chess960},
    {"UCI_ShowWDL", OPTION_CHECK, OPTION_UCI, "false", 0, 0, apply_show_wdl},
    {"UCI_LimitStrength", OPTION_CHECK, OPTION_UCI | OPTION_XBOARD, "false", 0, 0, apply_limit_strength},
    {"UCI_Elo", OPTION_SPIN, OPTION_UCI | OPTION_XBOARD, STRENGTH_ELO_DEFAULT_TEXT, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX,
     apply_elo},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr}};

// multipv [N]: the lines each search shows; without N, how many it shows.
void cmd_multipv() {
    if (token_count > 2) {
        print("Usage: multipv [lines]\n");
        return;
    }
    if (token_count == 2) {
        char *end;
        long n = strtol(tokens[1], &end, 10);
        if (end == tokens[1] || *end || n < 1 || n > MULTI_PV_MAX) {
            print("Usage: multipv [lines]\n");
            return;
        }
        search_limits.multi_pv = (int)n;
    }
    print("multipv %i\n", search_limits.multi_pv > 1 ? search_limits.multi_pv : 1);
}

// The parameter set a GUI gets when it sets none, and the network it names,
// as the options show them; "" while the built-in weights are its default.
static std::string default_set_shown, default_network_shown;
static bool gui_defaults_done = false;

void options_gui_defaults() {
    if (gui_defaults_done) return;
    gui_defaults_done = true;
    // A GUI that never sets a hash size plays with a table of a GUI's usual
    // size, not the console's 1 MB.
    if (!trans_size_commanded && !option_size_trans_table(GUI_HASH_MB))
        protocol_note(("not enough memory for a hash of " + std::to_string(GUI_HASH_MB) + " MB: " + memory_room_text())
                          .c_str());
    if (weights_commanded || eval_params_commanded) return;
    std::string path = shipped_file(GUI_SET_NAME, "params/");
    if (path.empty()) {
        std::string places;
        for (const std::string &dir : shipped_directories("params/")) places += (places.empty() ? "" : ", ") + dir;
        protocol_note((std::string("the strong set ") + GUI_SET_NAME + " is not found (looked in " +
                       (places.empty() ? "no folder" : places) + "): the built-in weights stay")
                          .c_str());
        return;
    }
    std::string shown = path_for_message(path.c_str());
    if (!load_parameter_file(path.c_str()) || !network_from_parameter_file) {
        // Rows tuned beside a network are no set to play without it.
        load_parameter_file("");
        protocol_note(("the strong set " + shown + " could not be loaded with its network: the built-in weights stay")
                          .c_str());
        return;
    }
    default_set_shown = path;
    default_network_shown = network.name ? network.name : "";
    protocol_note(("Parameter File " + shown + ": the strong set with its network (<empty>: the built-in weights)")
                      .c_str());
}

// What an option does when a GUI sets nothing: the hash size, the set and the
// network in force once the GUI's defaults are had.
static std::string option_default(const ENGINE_OPTION *o) {
    if (o->apply == apply_hash) {
        uint64_t mb = trans_table.bucket_count * sizeof(HASH_BUCKET) >> 20;
        return std::to_string(mb > 0 ? mb : 1);
    }
    if (o->apply == apply_parameter_file) return default_set_shown;
    if (o->apply == apply_eval_file) return default_network_shown;
    return o->default_text;
}

// wdl [on|off]: whether scores are shown with their win, draw and loss
// rates (`eval` and the search lines); without an argument, which.
void cmd_wdl() {
    if (token_count > 2 || (token_count == 2 && strcmp(tokens[1], "on") != 0 && strcmp(tokens[1], "off") != 0)) {
        print("Usage: wdl [on | off]\n");
        return;
    }
    if (token_count == 2) wdl_shown = strcmp(tokens[1], "on") == 0;
    print("wdl %s\n", wdl_shown ? "on" : "off");
}

// elo [N | off]: play the game's moves at N Elo, or at full strength; without
// an argument, what is in force.
void cmd_elo() {
    auto usage = [] {
        print("Usage: elo [N | off]");
        print(" (N from %i to %i)\n", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    };
    if (token_count > 2) {
        usage();
        return;
    }
    if (token_count == 2) {
        if (strcmp(tokens[1], "off") == 0) {
            strength.limited = 0;
        } else {
            char *end;
            errno = 0;
            long n = strtol(tokens[1], &end, 10);
            if (end == tokens[1] || *end || errno == ERANGE || n < STRENGTH_ELO_MIN || n > STRENGTH_ELO_MAX) {
                usage();
                return;
            }
            strength.elo = (int)n;
            strength.limited = 1;
        }
    }
    if (strength.limited)
        print("elo %i\n", strength.elo);
    else
        print("elo off (full strength; a limit would play at %i)\n", strength.elo);
}

void options_init() {
    if (builtin_params) return;  // the first call sees the built-in weights
    builtin_params = eval_param_set_make();
    if (builtin_params) eval_param_set_copy(builtin_params, eval_params);
}

int option_size_trans_table(long long megabytes) {
    if (megabytes < 1) megabytes = 1;
    return hash_resize_trans_bytes((uint64_t)megabytes * 1048576u);
}

void option_error(const char *format, const char *what) {
    // The formats are short; a long value (a path) is shown by its two ends.
    std::string shown = strlen(what) > 1000 ? path_for_message(what) : std::string(what);
    char text[1400];
    snprintf(text, sizeof text, format, shown.c_str());
    if (shell.mode == MODE_UCI)
        print("info string %s\n", text);
    else if (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE)
        print("tellusererror %s\n", text);
    else
        print("%s\n", text);
}

void options_announce_uci() {
    static const char *const kinds[] = {"check", "spin", "button", "string", "string"};
    for (const ENGINE_OPTION *o = option_table; o->name; o++) {
        if (!(o->protocols & OPTION_UCI)) continue;
        if (o->type == OPTION_BUTTON)
            print("option name %s type button\n", o->name);
        else if (o->type == OPTION_SPIN)
            print("option name %s type spin default %s min %i max %i\n", o->name, option_default(o).c_str(), o->min,
                  o->max);
        else
            print("option name %s type %s default %s\n", o->name, kinds[o->type],
                  option_default(o).empty() ? "<empty>" : option_default(o).c_str());
    }
}

void options_announce_xboard() {
    for (const ENGINE_OPTION *o = option_table; o->name; o++) {
        if (!(o->protocols & OPTION_XBOARD)) continue;
        std::string value = option_default(o);
        switch (o->type) {
        case OPTION_BUTTON: print("feature option=\"%s -button\"\n", o->name); break;
        case OPTION_CHECK: print("feature option=\"%s -check %i\"\n", o->name, is_true(value.c_str())); break;
        case OPTION_SPIN:
            print("feature option=\"%s -spin %s %i %i\"\n", o->name, value.c_str(), o->min, o->max);
            break;
        case OPTION_STRING: print("feature option=\"%s -string %s\"\n", o->name, value.c_str()); break;
        default: print("feature option=\"%s -file %s\"\n", o->name, value.c_str()); break;
        }
    }
}

static int same_name(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// A value of the option's kind, normalised ("true"/"false", a number in
// range); 0 when the value does not fit, which leaves the option as it was
// and tells the GUI why.
static int option_value(const ENGINE_OPTION *o, const char *value, std::string *out) {
    std::string shown = std::string(o->name) + ": " + std::string(value).substr(0, 40);
    switch (o->type) {
    case OPTION_BUTTON: *out = ""; return 1;
    case OPTION_CHECK:
        if (same_name(value, "true") || strcmp(value, "1") == 0) *out = "true";
        else if (same_name(value, "false") || strcmp(value, "0") == 0) *out = "false";
        else {
            option_error("%s is neither true nor false: the option is left as it was", shown.c_str());
            return 0;
        }
        return 1;
    case OPTION_SPIN: {
        char *end;
        errno = 0;
        long long v = strtoll(value, &end, 10);
        if (end == value || *end || errno == ERANGE || v < o->min || v > o->max) {
            option_error("%s", (shown + " is no number from " + std::to_string(o->min) + " to " +
                                std::to_string(o->max) + ": the option is left as it was")
                                   .c_str());
            return 0;
        }
        *out = std::to_string(v);
        return 1;
    }
    default:
        *out = strcmp(value, "<empty>") == 0 ? "" : value;
        return 1;
    }
}

int option_set(const char *name, const char *value) {
    int protocol = shell.mode == MODE_UCI ? OPTION_UCI : OPTION_XBOARD;
    for (const ENGINE_OPTION *o = option_table; o->name; o++) {
        if (!(o->protocols & protocol) || !same_name(o->name, name)) continue;
        // The value is copied: applying may run commands over the token buffers.
        std::string v;
        if (option_value(o, value, &v)) o->apply(v.c_str());
        return 1;
    }
    return 0;
}

// The text of the line from token `i` on, as it was sent (blanks kept), with
// trailing blanks cut.
static std::string line_from_token(int i) {
    if (i >= token_count) return "";
    std::string text = command_text + (tokens[i] - token_text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.pop_back();
    return text;
}

// setoption name <id> [value <x>]: the name may hold blanks, and so may the
// value, which runs to the end of the line.
void cmd_setoption() {
    int i = 1;
    if (i >= token_count || strcmp(tokens[i], "name") != 0) return;
    std::string name;
    for (i++; i < token_count && strcmp(tokens[i], "value") != 0; i++) {
        if (!name.empty()) name += ' ';
        name += tokens[i];
    }
    std::string value = line_from_token(i + 1);
    if (!option_set(name.c_str(), value.c_str())) print("No such option: %s\n", name.c_str());
}

// option NAME[=VALUE]
void cmd_option() {
    std::string text = line_from_token(1);
    size_t eq = text.find('=');
    std::string name = text.substr(0, eq), value = eq == std::string::npos ? "" : text.substr(eq + 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!option_set(name.c_str(), value.c_str())) print("Error (unknown option): %s\n", name.c_str());
}

// memory N: all hash tables together may take N MB; the transposition table
// gets what the other three leave at their start-up sizes (2.5 MB), at least 1 MB.
void cmd_memory() {
    if (token_count != 2) return;
    char *end;
    errno = 0;
    long long mb = strtoll(tokens[1], &end, 10);
    if (end == tokens[1] || *end || mb < 1 || errno == ERANGE) {
        print("Error (bad memory size): %.40s\n", tokens[1]);
        return;
    }
    uint64_t others = 5 * 1048576u / 2;
    if ((uint64_t)mb > (HASH_SIZE_MAX_BYTES + others) >> 20) {
        print("Error (memory size too large, at most %lli MB): %.40s\n",
              (long long)((HASH_SIZE_MAX_BYTES + others) >> 20), tokens[1]);
        return;
    }
    uint64_t bytes = (uint64_t)mb * 1048576u;
    bytes = bytes > others + 1048576u ? bytes - others : 1048576u;
    trans_size_commanded = true;
    if (!hash_resize_trans_bytes(bytes))
        option_error("not enough memory for %s",
                     (std::string(tokens[1]) + " MB of hash tables: " + memory_room_text()).c_str());
}

// cores N: the search may use N threads; more than VEK can have gets all it can.
void cmd_cores() {
    char *end = nullptr;
    errno = 0;
    long long n = token_count == 2 ? strtoll(tokens[1], &end, 10) : 0;
    if (token_count != 2 || end == tokens[1] || *end || n < 1 || errno == ERANGE) {
        print("Error (bad number of cores): %.40s\n", token_count >= 2 ? tokens[1] : "");
        return;
    }
    if (n > THREADS_MAX) n = THREADS_MAX;
    if (!threads_set((int)n))
        option_error("not enough memory for %s",
                     (std::to_string(n) + " threads: " + std::to_string(threads_count()) + " kept").c_str());
}

// threads [N]: search on N threads (1 to 256); without N, how many.
void cmd_threads() {
    if (token_count > 2) {
        print("Usage: threads [count]\n");
        return;
    }
    if (token_count == 2) {
        char *end;
        errno = 0;
        long n = strtol(tokens[1], &end, 10);
        if (end == tokens[1] || *end || errno == ERANGE || n < 1 || n > THREADS_MAX) {
            print("Usage: threads [count]\n");
            print("(count: 1 to %i)\n", (int)THREADS_MAX);
            return;
        }
        if (!threads_set((int)n)) {
            print("Not enough memory for %li threads: %i kept.\n", n, threads_count());
            return;
        }
        print("threads %li\n", n);
        return;
    }
    print("threads %i\n", threads_count());
}

// egtpath TYPE PATH: VEK reads Syzygy tables (feature egt="syzygy"); a path
// for another kind is not for it. The path runs to the end of the line.
void cmd_egtpath() {
    if (token_count < 3 || strcmp(tokens[1], "syzygy") != 0) return;
    use_table_folders(line_from_token(2).c_str());
}

// syzygy [FOLDERS]: the tables of the folders (separated by ':') in place of
// those in use; without folders, what is in use.
void cmd_syzygy() {
    if (token_count < 2) {
        if (egbb_tables > 0)
            print("%i Syzygy tables in use, up to %i pieces, from %s\n", egbb_tables, egbb_pieces, egbb_folders());
        else if (egbb_tables < 0)
            print("bitbases in use from %s\n", egbb_folders());
        else
            print("no Syzygy tables in use\n");
        return;
    }
    use_table_folders(line_from_token(1).c_str());
}
