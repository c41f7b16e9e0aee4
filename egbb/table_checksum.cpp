// The hashes of the CityHash family in the form the table generator uses
// (release 1.0.3, the last of the 1.0 series: its 128-bit hash of 128 bytes
// and more, and its CRC-based 256-bit hash, differ from both the earlier 1.0
// releases and 1.1), and the table checksum built from them: 64-bit
// multiply-and-rotate mixing, and for the 256-bit hash five lanes of 40-byte
// steps, each lane feeding a CRC32C register.
#include "egbb/table_checksum.h"

#include <cstring>
#include <vector>

namespace {

const uint64_t K0 = 0xc3a5c85c97cb3127ULL;
const uint64_t K1 = 0xb492b66fbe98f273ULL;
const uint64_t K2 = 0x9ae16a3b2f90404fULL;
const uint64_t K3 = 0xc949d7c7509e6557ULL;
const uint64_t MUL = 0x9ddfea08eb382d69ULL;

// Loads as the generator's little-endian machine wrote them.
uint64_t load64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

uint64_t rotate(uint64_t v, int shift) { return shift == 0 ? v : (v >> shift) | (v << (64 - shift)); }
uint64_t shift_mix(uint64_t v) { return v ^ (v >> 47); }

uint64_t mix16(uint64_t u, uint64_t v, uint64_t mul) {
    uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    return b * mul;
}
uint64_t mix16(uint64_t u, uint64_t v) { return mix16(u, v, MUL); }

// CRC32C of eight bytes (little-endian) onto a register, without the usual
// inversions, as the processor's crc32 instruction computes it.
uint32_t crc_table[256];
bool crc_table_ready = false;

void crc_table_build() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        crc_table[i] = c;
    }
    crc_table_ready = true;
}

uint64_t crc_soft(uint64_t crc, uint64_t v) {
    uint32_t c = (uint32_t)crc;
    for (int i = 0; i < 8; i++, v >>= 8) c = crc_table[(c ^ v) & 0xff] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint64_t crc_hard(uint64_t crc, uint64_t v) {
    return __builtin_ia32_crc32di(crc, v);
}
#endif

// The 256-bit hash of at least 240 bytes.
template <uint64_t (*CRC)(uint64_t, uint64_t)>
void crc256_long(const unsigned char *s, size_t len, uint32_t seed, uint64_t *result) {
    uint64_t a = load64(s + 56) + K0;
    uint64_t b = load64(s + 96) + K0;
    uint64_t c = result[0] = mix16(b, len);
    uint64_t d = result[1] = load64(s + 120) * K0 + len;
    uint64_t e = load64(s + 184) + seed;
    uint64_t f = seed, g = 0, h = 0, i = 0, j = 0, t = c + d;

    // One 40-byte step: the five lanes move along by one, each taking a word,
    // and each lane's new value goes into its CRC register.
    auto step = [&](uint64_t mul, int z) {
        uint64_t old_a = a;
        a = rotate(b, 41 ^ z) * mul + load64(s);
        b = rotate(c, 27 ^ z) * mul + load64(s + 8);
        c = rotate(d, 41 ^ z) * mul + load64(s + 16);
        d = rotate(e, 33 ^ z) * mul + load64(s + 24);
        e = rotate(t, 25 ^ z) * mul + load64(s + 32);
        t = old_a;
        f = CRC(f, a);
        g = CRC(g, b);
        h = CRC(h, c);
        i = CRC(i, d);
        j = CRC(j, e);
        s += 40;
    };

    size_t rounds = len / 240;
    len -= rounds * 240;
    do {
        for (int k = 0; k < 3; k++) {
            step(1, 1);
            step(K0, 0);
        }
    } while (--rounds > 0);
    while (len >= 40) {
        step(K0, 0);
        len -= 40;
    }
    if (len > 0) {
        // The last step takes the final 40 bytes, overlapping the ones before.
        s = s + len - 40;
        step(K0, 0);
    }
    j += i << 32;
    a = mix16(a, j);
    h += g << 32;
    b += h;
    c = mix16(c, f) + i;
    d = mix16(d, e + result[0]);
    j += e;
    i += mix16(h, t);
    e = mix16(a, d) + j;
    f = mix16(b, c) + a;
    g = mix16(j, i) + c;
    result[0] = e + f + g + h;
    a = shift_mix((a + g) * K0) * K0 + b;
    result[1] += a + result[0];
    a = shift_mix(a * K0) * K0 + c;
    result[2] = a + result[1];
    a = shift_mix((a + e) * K0) * K0;
    result[3] = a + result[2];
}

void crc256_long_any(const unsigned char *s, size_t len, uint32_t seed, uint64_t *result) {
#if defined(__x86_64__)
    static const bool hard = __builtin_cpu_supports("sse4.2");
    if (hard) return crc256_long<crc_hard>(s, len, seed, result);
#endif
    if (!crc_table_ready) crc_table_build();
    crc256_long<crc_soft>(s, len, seed, result);
}

uint64_t hash_0_to_16(const unsigned char *s, size_t len) {
    if (len > 8) {
        uint64_t a = load64(s);
        uint64_t b = load64(s + len - 8);
        return mix16(a, rotate(b + len, (int)len)) ^ b;
    }
    if (len >= 4) {
        const unsigned char *t = s + len - 4;
        uint64_t a = (uint64_t)s[0] | (uint64_t)s[1] << 8 | (uint64_t)s[2] << 16 | (uint64_t)s[3] << 24;
        uint64_t b = (uint64_t)t[0] | (uint64_t)t[1] << 8 | (uint64_t)t[2] << 16 | (uint64_t)t[3] << 24;
        return mix16(len + (a << 3), b);
    }
    if (len > 0) {
        uint8_t a = s[0], b = s[len >> 1], c = s[len - 1];
        uint32_t y = (uint32_t)a + ((uint32_t)b << 8);
        uint32_t z = (uint32_t)len + ((uint32_t)c << 2);
        return shift_mix(y * K2 ^ z * K3) * K2;
    }
    return K2;
}

// The 128-bit hash of fewer than 128 bytes from a seed.
void murmur128(const unsigned char *s, size_t len, uint64_t seed_low, uint64_t seed_high, uint64_t out[2]) {
    uint64_t a = seed_low, b = seed_high, c, d;
    long l = (long)len - 16;
    if (l <= 0) {
        a = shift_mix(a * K1) * K1;
        c = b * K1 + hash_0_to_16(s, len);
        d = shift_mix(a + (len >= 8 ? load64(s) : c));
    } else {
        c = mix16(load64(s + len - 8) + K1, a);
        d = mix16(b + len, c + load64(s + len - 16));
        a += d;
        do {
            a ^= shift_mix(load64(s) * K1) * K1;
            a *= K1;
            b ^= a;
            c ^= shift_mix(load64(s + 8) * K1) * K1;
            c *= K1;
            d ^= c;
            s += 16;
            l -= 16;
        } while (l > 0);
    }
    a = mix16(a, c);
    b = mix16(d, b);
    out[0] = a ^ b;
    out[1] = mix16(b, a);
}

// The 64-bit-lane mixing of 32 bytes into two registers.
void weak_hash32(const unsigned char *s, uint64_t a, uint64_t b, uint64_t out[2]) {
    uint64_t w = load64(s), x = load64(s + 8), y = load64(s + 16), z = load64(s + 24);
    a += w;
    b = rotate(b + a + z, 21);
    uint64_t c = a;
    a += x;
    a += y;
    b += rotate(a, 44);
    out[0] = a + z;
    out[1] = b + c;
}

// The 128-bit hash from a seed.
void city128_seeded(const unsigned char *s, size_t len, uint64_t seed_low, uint64_t seed_high, uint64_t out[2]) {
    if (len < 128) return murmur128(s, len, seed_low, seed_high, out);
    const unsigned char *end = s + len;
    uint64_t v[2], w[2];
    uint64_t x = seed_low, y = seed_high, z = len * K1;
    v[0] = rotate(y ^ K1, 49) * K1 + load64(s);
    v[1] = rotate(v[0], 42) * K1 + load64(s + 8);
    w[0] = rotate(y + z, 35) * K1 + x;
    w[1] = rotate(x + load64(s + 88), 53) * K1;
    // One 64-byte block: two words go straight into x and y, the rest
    // through the two 32-byte mixes, and z and x trade places.
    auto block = [&]() {
        x = rotate(x + y + v[0] + load64(s + 8), 37) * K1;
        y = rotate(y + v[1] + load64(s + 48), 42) * K1;
        x ^= w[1];
        y += v[0] + load64(s + 40);
        z = rotate(z + w[0], 33) * K1;
        weak_hash32(s, v[1] * K1, x + w[0], v);
        weak_hash32(s + 32, z + w[1], y + load64(s + 16), w);
        uint64_t t = z;
        z = x;
        x = t;
        s += 64;
    };
    do {
        block();
        block();
        len -= 128;
    } while (len >= 128);
    x += rotate(v[0] + z, 49) * K0;
    z += rotate(w[0], 37) * K0;
    // The last bytes, in 32-byte pieces from the end backwards; the piece
    // farthest back may reach into bytes the blocks already took.
    for (size_t done = 0; done < len;) {
        done += 32;
        const unsigned char *piece = end - done;
        y = rotate(x + y, 42) * K0 + v[1];
        w[0] += load64(piece + 16);
        x = x * K0 + w[0];
        z += w[1] + load64(piece);
        w[1] += v[0];
        weak_hash32(piece, v[0] + z, v[1], v);
    }
    x = mix16(x, v[0]);
    y = mix16(y + z, w[0]);
    out[0] = mix16(x + v[1], w[1]) + y;
    out[1] = mix16(x + w[1], y + v[1]);
}

}  // namespace

void city_crc256(const unsigned char *data, size_t length, uint64_t result[4]) {
    if (length >= 240) return crc256_long_any(data, length, 0, result);
    unsigned char padded[240];
    memcpy(padded, data, length);
    memset(padded + length, 0, sizeof padded - length);
    crc256_long_any(padded, sizeof padded, ~(uint32_t)length, result);
}

void city_crc128(const unsigned char *data, size_t length, uint64_t result[2]) {
    if (length <= 900) {
        if (length >= 16)
            city128_seeded(data + 16, length - 16, load64(data) ^ K3, load64(data + 8), result);
        else if (length >= 8)
            // Eight to 15 bytes go wholly into the seed.
            city128_seeded(data, 0, load64(data) ^ (length * K0), load64(data + length - 8) ^ K1, result);
        else
            city128_seeded(data, length, K0, K1, result);
        return;
    }
    uint64_t wide[4];
    city_crc256(data, length, wide);
    result[0] = wide[2];
    result[1] = wide[3];
}

void table_checksum(const uint64_t *chunk_hashes, size_t chunks, unsigned char out[16]) {
    // The chunk hashes as the generator laid them out in memory: words in
    // order, each little-endian.
    std::vector<unsigned char> buf(chunks * 32);
    for (size_t i = 0; i < chunks * 4; i++)
        for (int k = 0; k < 8; k++) buf[i * 8 + k] = (unsigned char)(chunk_hashes[i] >> (8 * k));
    uint64_t h[2];
    city_crc128(buf.data(), buf.size(), h);
    for (int half = 0; half < 2; half++)
        for (int k = 0; k < 8; k++) out[half * 8 + k] = (unsigned char)(h[half] >> (8 * k));
}
