// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace trovik {

using Sha256Digest = std::array<unsigned char, 32>;

// The SHA-256 of bytes handed over in pieces, computed by the system's own library (OpenSSL's
// libcrypto on Linux, BCrypt on Windows), never by code of ours. One digest per object.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False once the library refused a step (it could not even start: no memory); the digest
    // then means nothing.
    bool update(const unsigned char* bytes, std::size_t length);
    // The digest of everything handed over; nothing may be added after it.
    bool finish(Sha256Digest& digest);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest as sha256sum writes it: 64 lower-case hexadecimal digits.
std::string hexOf(const Sha256Digest& digest);

} // namespace trovik
