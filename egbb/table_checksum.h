#pragma once
// The checksum a Syzygy table file carries in its last 16 bytes: the file
// before it is cut into 16 MiB chunks, each chunk hashed to 32 bytes with the
// CRC-based 256-bit CityHash, and the chunks' hashes hashed again with the
// CRC-based 128-bit CityHash. The 16 bytes are the two 64-bit halves, low
// first, each in little-endian order.
#include <cstddef>
#include <cstdint>

enum { TABLE_CHECKSUM_CHUNK = 1 << 24 };

// The 256-bit hash of one chunk, four 64-bit words.
void city_crc256(const unsigned char *data, size_t length, uint64_t result[4]);
// The 128-bit hash, low half in result[0].
void city_crc128(const unsigned char *data, size_t length, uint64_t result[2]);
// The checksum of a table's body from its chunks' 256-bit hashes, in the
// byte order the file stores it.
void table_checksum(const uint64_t *chunk_hashes, size_t chunks, unsigned char out[16]);
