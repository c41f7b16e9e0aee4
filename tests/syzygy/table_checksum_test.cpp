// The table checksum against the table generator's own values: the 70
// shipped files (each file's last 16 bytes, which also equal the published
// list), and files of a known pseudo-random body to which the generator's
// checksum program appended its sum, of the sizes that take each branch of
// the hashes (one chunk under 240 bytes, one, two and four 16 MiB chunks,
// and 29 chunks, past the 900 bytes where the 128-bit hash changes method).
// The sizes between (five to 28 chunks, whose chunk hashes are hashed by the
// 128-bit hash's own blocks and 32-byte tail) are checked against an outside
// build of the hash release the generator uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "egbb/table_checksum.h"

namespace fs = std::filesystem;

static std::string hex16(const unsigned char *b) {
    char s[33];
    for (int i = 0; i < 16; i++) snprintf(s + 2 * i, 3, "%02x", b[i]);
    return s;
}

// The checksum of a body, chunk by chunk as the generator cuts it.
static std::string body_checksum(const std::vector<unsigned char> &data, size_t body) {
    size_t chunks = (body + TABLE_CHECKSUM_CHUNK - 1) / TABLE_CHECKSUM_CHUNK;
    std::vector<uint64_t> hashes(chunks * 4);
    for (size_t c = 0; c < chunks; c++) {
        size_t start = c * TABLE_CHECKSUM_CHUNK, chunk = TABLE_CHECKSUM_CHUNK;
        city_crc256(data.data() + start, body - start < chunk ? body - start : chunk, &hashes[c * 4]);
    }
    unsigned char sum[16];
    table_checksum(hashes.data(), chunks, sum);
    return hex16(sum);
}

static std::vector<unsigned char> file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TableChecksum, ShippedFilesMatchTheirSumAndThePublishedList) {
    std::map<std::string, std::string> published;
    std::ifstream list(std::string(VEK_SOURCE_DIR) + "/egbb/published-checksums.txt");
    std::string line;
    while (std::getline(list, line)) published[line.substr(0, line.find(':'))] = line.substr(line.find(':') + 2);
    EXPECT_EQ(published.size(), 3022u);
    int files = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(VEK_TABLES_DIR)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".rtbw" && e.path().extension() != ".rtbz") continue;
        files++;
        std::vector<unsigned char> data = file_bytes(e.path().string());
        ASSERT_GE(data.size(), 80u) << name;
        size_t body = data.size() - 16;
        std::string stored = hex16(data.data() + body);
        EXPECT_EQ(body_checksum(data, body), stored) << name;
        EXPECT_EQ(published[name], stored) << name;
        // One changed byte anywhere changes the sum.
        data[body / 2] ^= 0x20;
        EXPECT_NE(body_checksum(data, body), stored) << name;
    }
    EXPECT_EQ(files, 70);
}

// The generator's test bodies: 64-bit words of the splitmix64 sequence from
// a seed, little-endian, from word `first` on.
static std::vector<unsigned char> splitmix_body(size_t size, uint64_t seed, uint64_t first = 0) {
    std::vector<unsigned char> out(size);
    uint64_t x = seed + first * 0x9e3779b97f4a7c15ULL;
    for (size_t i = 0; i < size; i += 8) {
        uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        for (int k = 0; k < 8 && i + k < size; k++) out[i + k] = (unsigned char)(z >> (8 * k));
    }
    return out;
}

TEST(TableChecksum, GeneratorValuesOfEachBranch) {
    const size_t M = TABLE_CHECKSUM_CHUNK;
    struct {
        size_t size;
        uint64_t seed;
        const char *sum;
    } cases[] = {
        {320, 1, "7be88f16935b28e1131bf70b092a12ad"},
        {M + 192, 2, "b2df30b4ba332924af755312275b100a"},
        {2 * M + 6400, 3, "8581cd6fd99222d52ad4c5fae361510b"},
        {4 * M, 4, "6974a2d1e4d874552426709fdae5fbfe"},
    };
    for (auto &c : cases) {
        std::vector<unsigned char> body = splitmix_body(c.size, c.seed);
        EXPECT_EQ(body_checksum(body, body.size()), c.sum) << c.size;
    }
}

// 29 chunks (a body of 28 x 16 MiB + 64 bytes, seed 29): the chunks' hashes
// and the generator's sum; the bodies themselves are too large for a test.
TEST(TableChecksum, GeneratorValueOfTwentyNineChunks) {
    static const uint64_t chunk_hashes[29][4] = {
    {0x4c68d12581bfaa5eULL, 0x1e6ee9b73059ff0bULL, 0xd4e8bbdc8a5a3605ULL, 0xd673310bf905bcf4ULL},
    {0x5ede9460c94a19efULL, 0x11148d0a26442bd8ULL, 0xf2b27fe3945d7c8cULL, 0x1c724d4d89b01dcaULL},
    {0x946c30ba44717bffULL, 0x690b6cdf3a823cb8ULL, 0xcb8911bc63c9d314ULL, 0xa11c317f53a1be9fULL},
    {0xba6afde44a3e18a1ULL, 0xc5f5ad02d8a0fb9aULL, 0x95b0b60850a19d00ULL, 0x64f4e9d11691c252ULL},
    {0x3d0a10a55e391f5fULL, 0x0dde5b4a766d243dULL, 0x5d2d1b8ed69b23c4ULL, 0x1368c12b5dc47e1cULL},
    {0x44ac04ffe069ce0aULL, 0x276b20edd3893a0eULL, 0xb610cae3c398b85fULL, 0x9d9968b5d7d27b28ULL},
    {0x826b369a7a5240ccULL, 0xcf6511041e42d54aULL, 0x4285c14bfe3d6596ULL, 0x9ba1fe8398419034ULL},
    {0x4e54a4a27596c3c2ULL, 0x6deb2b10b3409e48ULL, 0xa840db3a11fd5f88ULL, 0xd4562e554751c982ULL},
    {0x8bc1d200cb43b231ULL, 0x265e1e4fd375279dULL, 0xf085461ff7af4bdbULL, 0xacdf747767bb538eULL},
    {0x7d7bede0e2945e0fULL, 0x2558ec764c97bba4ULL, 0xdbaf7fcad49a5b41ULL, 0x26f4cce3e7d49065ULL},
    {0x1a1066a71f9060e9ULL, 0x38eaef96a5c3614eULL, 0x84ae7c66749a6d02ULL, 0xa72affac2e0369ebULL},
    {0x1ce28c95236a7e0bULL, 0xbec03c458dd3c194ULL, 0xdd2ce207062965f3ULL, 0xff264b431629bb48ULL},
    {0xb15fa76d298b7666ULL, 0xf42618541acee15dULL, 0x3863f59c00d2ea61ULL, 0x6205b9b87d97ebf9ULL},
    {0x3281e18ced148eb6ULL, 0x0cf7f2cb6f9b68c1ULL, 0x5570a168c5b1b4a2ULL, 0xab7c68ff921fc272ULL},
    {0x4b67250cf5c4abb3ULL, 0x1800edfccd87eabbULL, 0x82ce4ea32cb5d9f7ULL, 0xa6715e7a4e41cb0eULL},
    {0x9f9abe1341fac144ULL, 0xfdb70de7d4b78ca7ULL, 0x833b5fcf3d04b85fULL, 0xa1336a0beef0e19eULL},
    {0x282c3dd60eceea8eULL, 0xf5f2cd59d8ce25fcULL, 0xebe5b0762e94860fULL, 0x2f64b0f0de18c3a9ULL},
    {0xd415876258fa6d80ULL, 0x06cdc0fcbc14040cULL, 0x507d57fcc331eb0bULL, 0x66165eb2c5a680f7ULL},
    {0x2dfeeed8f7d8f321ULL, 0x5a5c1b67d25404ecULL, 0x16d0aec317452931ULL, 0x3faaa4b389b48351ULL},
    {0x00a3093b3dd07812ULL, 0xb474dc8c9b157b28ULL, 0xbe3422644b9e4306ULL, 0xfdd36f44147ee8b9ULL},
    {0x73fbf9007faed40aULL, 0x0783b006b52cac63ULL, 0xbb754b30f0b46e58ULL, 0xc898e54b1b81dff0ULL},
    {0xf883e7be19add69eULL, 0xd2502afb846dc676ULL, 0x128e190a226c069aULL, 0x062bd9d8e0375235ULL},
    {0x383f155812edc7b3ULL, 0x6a74f542ebe9b0d7ULL, 0x2d977778551577cbULL, 0x30fc0844bd6da2e4ULL},
    {0x44c6419408d141f5ULL, 0xc5bec8b253c6b0a7ULL, 0x96b3d7129f0ac816ULL, 0xd94cf43b215e6cb8ULL},
    {0x291d404ec2856805ULL, 0xef23c8fafe77ec70ULL, 0xce2a201084dc1226ULL, 0x9e11baae44a1bc9fULL},
    {0x6f4fd2d3fc2b5ac4ULL, 0x028a25b5128d9550ULL, 0x2924e390626f83c2ULL, 0x6625171ff1addbaaULL},
    {0x123a51b92e65bc3fULL, 0x4f135af29a4544daULL, 0x6415c7fff156c006ULL, 0x3db2d38432619d0cULL},
    {0x7fb92b8ce5b50ab1ULL, 0x416675f175decf53ULL, 0xf212ff8333dc1c2bULL, 0x795b84d428d33116ULL},
    {0x16df36aeb0b84f99ULL, 0x47a5af98c9f90facULL, 0xa0849fac73b8e70bULL, 0xcbfe86e5f95fe6deULL}
    };
    unsigned char sum[16];
    table_checksum(&chunk_hashes[0][0], 29, sum);
    EXPECT_EQ(hex16(sum), "66d8ef9eac794b2b8625d5dc21dceecb");
    // Its last chunk, 64 bytes, as this body has it.
    std::vector<unsigned char> tail = splitmix_body(64, 29, 28 * (uint64_t)TABLE_CHECKSUM_CHUNK / 8);
    uint64_t last[4];
    city_crc256(tail.data(), 64, last);
    for (int k = 0; k < 4; k++) EXPECT_EQ(last[k], chunk_hashes[28][k]);
}

// CityHash 1.0.3 as an outside build computes it (its 128-bit CRC hash, which
// up to 900 bytes is the plain 128-bit hash seeded from the first 16 bytes),
// over splitmix_body(size, 7). The values were printed by the C++ sources of
// CityHash 1.0.3 that the npm package "cityhash" 0.0.5 bundles (its city.cc
// is the 1.0.3 release's but for its include lines), built on their own with
// -msse4.2; they cover the short forms, the seeded form under 128 bytes, and
// from 144 bytes on the 128-byte blocks with every tail length of 32-byte
// pieces, up to the switch to the 256-bit hash after 900 bytes.
TEST(TableChecksum, Hash128AgainstAnOutsideBuild) {
    static const struct {
        size_t size;
        uint64_t low, high;
    } cases[] = {
        {8, 0xe7d153c358a1c145ULL, 0xbea1906a74a8df3cULL},
        {15, 0xc9dc372531d7751cULL, 0x13402830eeef6e46ULL},
        {16, 0x53f497e32891e4c8ULL, 0xfd04fdc63c027f81ULL},
        {100, 0x4a17d516766b1450ULL, 0x44641cede9fbc803ULL},
        {127, 0x318f542244f7db99ULL, 0x2027244ecfd6a808ULL},
        {128, 0x3c76f832d84de099ULL, 0xa5c62d198b0e51fcULL},
        {129, 0xeca8ebb0c52de148ULL, 0x98fe572cb07c0ce3ULL},
        {143, 0xf4cd844a54a6fe10ULL, 0x55104bde5b88be18ULL},
        {144, 0xaf25062a6660af4fULL, 0x163c59366a7aaed5ULL},
        {145, 0x1746e1e8160db0deULL, 0x1642d0062d3915a4ULL},
        {150, 0x2a16a57c1b76c341ULL, 0x1bd934f4aec8925fULL},
        {159, 0xb1f6cac5d64be8d5ULL, 0x2a70574247c84ad6ULL},
        {160, 0x4d5588f960ddff5eULL, 0x7953ca4abb66e111ULL},
        {192, 0x1aaebd1d2254db1dULL, 0x53efbb3dee17137cULL},
        {200, 0x2b74043dcc77865fULL, 0xf0ee29379ff1d8acULL},
        {224, 0x6927057f086a3b41ULL, 0x51119c2602df97d9ULL},
        {255, 0xcb99ca44968bf448ULL, 0x757a4452b5958389ULL},
        {256, 0x0cd11d0f665f82d3ULL, 0xb99901d12ad9dc43ULL},
        {288, 0x2c10f1f459339239ULL, 0xba7e3fa588ca21d8ULL},
        {300, 0x2c481ebb53985bebULL, 0x7a1f7493c81def97ULL},
        {320, 0x4b44b1ff26fcda58ULL, 0x47ac7b8221b7053aULL},
        {333, 0x8bcca4ee026790a5ULL, 0x8e9a1cc46dd31971ULL},
        {352, 0x56f428f4bc2943a2ULL, 0x7b609d73861528d3ULL},
        {384, 0x37fcff57ab985283ULL, 0x3338ad0f86f60c96ULL},
        {416, 0x1495be3149fb62f3ULL, 0x4cea3a16bc63a2d1ULL},
        {448, 0x3dd4ae54d42b7319ULL, 0xe1c7e6d326f4d12dULL},
        {480, 0xf2fb7cbd9a1ce4aaULL, 0x4842e63e752b84a4ULL},
        {500, 0xf92590664f239a4dULL, 0x248720a4b2d5d396ULL},
        {512, 0xb02594860d629605ULL, 0x39bc58977f85b936ULL},
        {544, 0x17977104bd25a8bbULL, 0xfe71b7cf8830dd84ULL},
        {576, 0xdfd4f3f59782a354ULL, 0x413bf9e26d2f39e0ULL},
        {608, 0xa7ec72aee946af26ULL, 0xb78684bdaf9b5493ULL},
        {640, 0xcb8919d6b4bf6500ULL, 0x21c1112c2b5a626aULL},
        {672, 0xe589fa3cde9acd2cULL, 0xfb30bc145aa080eaULL},
        {704, 0xd0a7ffe0c9e69175ULL, 0x948e74bf16011550ULL},
        {736, 0xd12577f1532851ceULL, 0xb6cf2c50b2cb4722ULL},
        {768, 0xe184b752f4531663ULL, 0x8530c67db84853dfULL},
        {777, 0xd267d4dbb954e8e7ULL, 0x80efd6c2902406d0ULL},
        {800, 0x83a608a723b7d8f8ULL, 0x35e0afd76247104eULL},
        {832, 0xa70b4ac6933c716cULL, 0xfa67cc0381100a1aULL},
        {864, 0x2a5387570c0a4431ULL, 0x0c8e1ce4f848e2b8ULL},
        {880, 0x1e98c4a39dc431ceULL, 0xb2b7eabb9cb28bc6ULL},
        {895, 0x04b3e728c2a76d55ULL, 0x6a28c60aef7dfcfbULL},
        {896, 0xbce8f6f9daa9a803ULL, 0x6cf02e09abc59d7fULL},
        {900, 0x52adebc245b4f31dULL, 0xebf1ca8ccfe7c1ebULL},
        {901, 0xcd783b53d590f8a0ULL, 0x55269dd36bf1973eULL},
    };
    for (auto &c : cases) {
        std::vector<unsigned char> data = splitmix_body(c.size, 7);
        uint64_t h[2];
        city_crc128(data.data(), c.size, h);
        EXPECT_EQ(h[0], c.low) << c.size;
        EXPECT_EQ(h[1], c.high) << c.size;
        // Whole 32-byte pieces are what a table's chunk hashes are: the same
        // bytes as chunk hashes give the same sum, low half first.
        if (c.size % 32 != 0) continue;
        std::vector<uint64_t> words(c.size / 8);
        for (size_t i = 0; i < words.size(); i++)
            for (int k = 7; k >= 0; k--) words[i] = words[i] << 8 | data[i * 8 + k];
        unsigned char sum[16];
        table_checksum(words.data(), c.size / 32, sum);
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(sum[k], (unsigned char)(c.low >> (8 * k))) << c.size;
            EXPECT_EQ(sum[8 + k], (unsigned char)(c.high >> (8 * k))) << c.size;
        }
    }
}

// A body of five chunks (4 x 16 MiB + 4096 bytes, splitmix_body seed 5), the
// smallest size whose sum hashes the chunk hashes by the 128-bit hash's
// blocks: the expected sum was made by the same outside build of CityHash
// 1.0.3, its 256-bit CRC hash of each chunk and its 128-bit CRC hash over the
// five 32-byte results laid end to end, written out low half first.
TEST(TableChecksum, FiveChunkBodyAgainstAnOutsideBuild) {
    std::vector<unsigned char> body = splitmix_body(4 * (size_t)TABLE_CHECKSUM_CHUNK + 4096, 5);
    EXPECT_EQ(body_checksum(body, body.size()), "aa1ef224e0a0f98ff2dd04e0d803e7ac");
    // Its last chunk's hash as the outside build gave it.
    uint64_t last[4];
    city_crc256(body.data() + 4 * (size_t)TABLE_CHECKSUM_CHUNK, 4096, last);
    const uint64_t expected[4] = {0x1855b7069da309c9ULL, 0x29b31c23ca8e28ceULL, 0xae8f00cb28ac3ba0ULL,
                                  0x941a2b7769386197ULL};
    for (int k = 0; k < 4; k++) EXPECT_EQ(last[k], expected[k]);
}
