// SHA-256, for the checksums make-assets records beside the files it
// writes (the same digests sha256sum prints).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The digest of size bytes as 64 lower-case hex digits.
std::string sha256_hex(const uint8_t *bytes, size_t size);
