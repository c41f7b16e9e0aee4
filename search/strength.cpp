// Play at a set strength: the level's knobs and the choice among its lines.
#include "search/strength.h"

#include <cmath>
#include <cstring>

#include "search/root.h"
#include "search/search.h"

STRENGTH_SETTINGS strength = {0, STRENGTH_ELO_DEFAULT};
int strength_next_search = 0;
uint64_t strength_node_ceiling = 0;

// The knobs at the calibrated levels (doc/strength.md), and between them
// in proportion: the budget by its logarithm. From the last one up the
// level is VEK's full strength: at 10 s + 0.1 s that is about Stockfish's
// 2250 to 2300, and no knob can make it stronger.
struct STRENGTH_ANCHOR {
    int elo;
    double log2_nodes;
    double temperature, loss_cap;
};
static const STRENGTH_ANCHOR anchors[] = {
    {1400, 10.2, 65, 255},
    {1700, 13.0, 30, 150},
    {2000, 17.1, 10, 80},
    {STRENGTH_ELO_FULL, 21.0, 3, 40},
};

STRENGTH_LEVEL strength_level(int elo) {
    const int n = (int)(sizeof anchors / sizeof anchors[0]);
    STRENGTH_LEVEL level;
    if (elo >= STRENGTH_ELO_FULL) {
        level.nodes = 0;
        level.lines = 1;
        level.temperature = 0;
        level.loss_cap = 0;
    } else {
        if (elo < anchors[0].elo) elo = anchors[0].elo;
        int k = 0;
        while (k < n - 2 && elo > anchors[k + 1].elo) k++;
        const STRENGTH_ANCHOR &a = anchors[k], &b = anchors[k + 1];
        double t = (double)(elo - a.elo) / (b.elo - a.elo);
        level.nodes = (uint64_t)llround(exp2(a.log2_nodes + t * (b.log2_nodes - a.log2_nodes)));
        level.lines = 4;
        level.temperature = (int)lround(a.temperature + t * (b.temperature - a.temperature));
        level.loss_cap = (int)lround(a.loss_cap + t * (b.loss_cap - a.loss_cap));
    }
    return level;
}

enum { KEPT_LINES_MAX = 8 };

static int running = 0;
static STRENGTH_LEVEL running_level;
static MOVE kept_lines[KEPT_LINES_MAX][MAX_PLY];
static int16_t kept_scores[KEPT_LINES_MAX];
static int kept_count = 0;
static uint64_t choices_made = 0;

const STRENGTH_LEVEL *strength_running() { return running ? &running_level : nullptr; }

void strength_search_start() {
    running = strength_next_search && strength.limited;
    strength_next_search = 0;
    kept_count = 0;
    strength_node_ceiling = 0;
    if (!running) return;
    running_level = strength_level(strength.elo);
    // A depth that runs far past the budget is cut: the last finished one
    // is played from.
    strength_node_ceiling = running_level.nodes ? 8 * running_level.nodes : 0;
}

void strength_depth_done(const ROOT_MOVE *lines, int count) {
    if (!running) return;
    if (count > KEPT_LINES_MAX) count = KEPT_LINES_MAX;
    for (int i = 0; i < count; i++) {
        kept_scores[i] = lines[i].score;
        memcpy(kept_lines[i], lines[i].line, sizeof kept_lines[i]);
        kept_lines[i][MAX_PLY - 1] = 0;
    }
    kept_count = count;
}

int strength_pick(const int16_t *scores, int count, const STRENGTH_LEVEL &level, double r) {
    if (count <= 1) return 0;
    int best = scores[0];
    double weights[KEPT_LINES_MAX], total = 0;
    if (count > KEPT_LINES_MAX) count = KEPT_LINES_MAX;
    for (int i = 0; i < count; i++) {
        int loss = best - scores[i];
        // Into a mate the best line avoids, or past the cap: never.
        int allowed = loss <= level.loss_cap && !(scores[i] <= -MATE_BAND && best > -MATE_BAND);
        weights[i] = allowed ? exp(-(double)loss / (level.temperature > 0 ? level.temperature : 1)) : 0.0;
        total += weights[i];
    }
    double x = r * total;
    for (int i = 0; i < count; i++) {
        if (x < weights[i]) return i;
        x -= weights[i];
    }
    return 0;
}

// splitmix64: a well-mixed draw from the key and the count.
static uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void strength_choose(MOVE *line, int line_size) {
    if (!running || kept_count == 0) return;
    uint64_t draw = mix((uint64_t)board.hashkey ^ mix(++choices_made));
    double r = (double)(draw >> 11) * (1.0 / 9007199254740992.0);
    int pick = strength_pick(kept_scores, kept_count, running_level, r);
    // The best line stays the search's own: a depth stopped part-way may
    // already have found a better move than the last finished one.
    if (pick == 0) return;
    int n = 0;
    while (n < line_size - 1 && n < MAX_PLY - 1 && kept_lines[pick][n]) {
        line[n] = kept_lines[pick][n];
        n++;
    }
    line[n] = 0;
}

void strength_search_end() {
    running = 0;
    strength_node_ceiling = 0;
}
