#pragma once
// A writer of small random network files in VEK's format, for the tests, so
// that they need no trained network.

#include <cstdint>
#include <string>
#include <vector>

#include "walks.h"

// A network as the file holds it, and the little writer the tests use.
struct TEST_NET {
    uint32_t hidden, buckets, activation, qa, qb, scale;
    std::vector<int16_t> ft_weight, ft_bias, out_weight;
    std::vector<int32_t> out_bias;
};

struct NET_SHAPE {
    const char *name;
    uint32_t hidden, buckets, activation, qa, qb, scale;
    int ft_max, out_max;  // weights drawn from -max..max
};

inline int draw(uint64_t *state, int lo, int hi) { return lo + (int)(walk_random(state) % (uint64_t)(hi - lo + 1)); }

inline TEST_NET random_net(const NET_SHAPE &s, uint64_t seed) {
    TEST_NET n{s.hidden, s.buckets, s.activation, s.qa, s.qb, s.scale, {}, {}, {}, {}};
    uint64_t state = seed;
    for (size_t i = 0; i < (size_t)768 * s.hidden; i++) n.ft_weight.push_back((int16_t)draw(&state, -s.ft_max, s.ft_max));
    // Biases around the middle of the clipped range, so sums fall on both
    // sides of its ends.
    for (uint32_t i = 0; i < s.hidden; i++) n.ft_bias.push_back((int16_t)draw(&state, -(int)s.qa / 4, (int)s.qa));
    for (size_t i = 0; i < (size_t)s.buckets * 2 * s.hidden; i++)
        n.out_weight.push_back((int16_t)draw(&state, -s.out_max, s.out_max));
    for (uint32_t i = 0; i < s.buckets; i++) n.out_bias.push_back(draw(&state, -3 * (int)(s.qa * s.qb), 3 * (int)(s.qa * s.qb)));
    return n;
}

// The checksum written independently of the engine's: bit by bit.
inline uint32_t crc_bitwise(const std::vector<uint8_t> &b, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) {
        c ^= b[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline void put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back((uint8_t)(v >> (8 * k)));
}
inline void put16(std::vector<uint8_t> &b, int16_t v) {
    b.push_back((uint8_t)((uint16_t)v & 0xFF));
    b.push_back((uint8_t)((uint16_t)v >> 8));
}

// header fields may be overridden to make wrong files; the checksum is right
// for whatever was written.
inline std::vector<uint8_t> net_bytes(const TEST_NET &n, uint32_t inputs = 768, uint32_t version = 1) {
    std::vector<uint8_t> b = {'V', 'E', 'K', 'N'};
    for (uint32_t v : {version, inputs, n.hidden, n.buckets, n.activation, n.qa, n.qb, n.scale, 0u}) put32(b, v);
    for (int16_t v : n.ft_weight) put16(b, v);
    for (int16_t v : n.ft_bias) put16(b, v);
    for (int16_t v : n.out_weight) put16(b, v);
    for (int32_t v : n.out_bias) put32(b, (uint32_t)v);
    put32(b, crc_bitwise(b, b.size()));
    return b;
}

inline void reseal(std::vector<uint8_t> &b) {
    uint32_t c = crc_bitwise(b, b.size() - 4);
    for (int k = 0; k < 4; k++) b[b.size() - 4 + k] = (uint8_t)(c >> (8 * k));
}

inline std::string as_text(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

