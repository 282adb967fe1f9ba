// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace trovik {

// The system's own provider, bcrypt.dll, which uses the processor's SHA instructions where it can.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;
    ~State()
    {
        if (hash != nullptr)
            ::BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    // The hash object's memory is the provider's to allocate.
    state_->ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
              && BCRYPT_SUCCESS(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

bool Sha256::update(const unsigned char* bytes, std::size_t length)
{
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    while (state_->ok && length > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(length, ULONG_MAX));
        state_->ok = BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0));
        bytes += piece;
        length -= piece;
    }
    return state_->ok;
}

bool Sha256::finish(Sha256Digest& digest)
{
    state_->ok = state_->ok
              && BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    return state_->ok;
}

} // namespace trovik
