// Blowfish decoding of the program's stored constants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The Blowfish key for a text key: its SHA-256 digest (32 bytes). The chaining vector starts
// as eight zero bytes.
std::array<uint8_t, 32> BlowfishKeyFromText(std::string_view key);

// Decrypts data with Blowfish in CBC mode keyed from the text key. Full 8-byte blocks are chained
// as usual; a final partial block is XOR-ed with the enciphered last chaining block, so the result
// is as long as data and carries no padding. False on any failure.
bool BlowfishDecryptText(std::string_view data, std::string_view key, std::string& result);
