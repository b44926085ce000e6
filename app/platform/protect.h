#pragma once
// Per-user data protection: the stand-in for DPAPI. No Qt here.
#include <string>

namespace platform {

// Seals bytes with the current user's key. The blob is nonce followed by ciphertext.
// Throws std::runtime_error when the key cannot be created or read.
std::string protect(const std::string& plain);
// False when the blob does not open (another user's key, truncated, tampered).
bool unprotect(const std::string& blob, std::string& plain);

std::string base64_encode(const std::string& bytes);
// False on text that is not standard Base64.
bool base64_decode(const std::string& text, std::string& bytes);

// Fills a buffer from the system's secure random source.
void random_bytes(void* buf, std::size_t len);
// Uniform in [0, upper).
unsigned random_uniform(unsigned upper);

}  // namespace platform
