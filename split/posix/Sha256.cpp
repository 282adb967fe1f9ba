// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sha256.h"

#include <openssl/evp.h>

namespace trovik {

// libcrypto picks the processor's SHA instructions itself where they are there.
struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool ok = false;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    // A failed allocation or init does not throw; it leaves ok false, which update() and finish()
    // then return.
    state_->context = EVP_MD_CTX_new();
    state_->ok = state_->context != nullptr && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

bool Sha256::update(const unsigned char* bytes, std::size_t length)
{
    // Once false, ok stays false, so finish() still reports an earlier failure. A zero length
    // never reaches libcrypto.
    state_->ok = state_->ok && (length == 0 || EVP_DigestUpdate(state_->context, bytes, length) == 1);
    return state_->ok;
}

bool Sha256::finish(Sha256Digest& digest)
{
    unsigned int written = 0;
    // Success also needs exactly digest.size() bytes written; after false, digest must not be
    // used.
    state_->ok = state_->ok && EVP_DigestFinal_ex(state_->context, digest.data(), &written) == 1
              && written == digest.size();
    return state_->ok;
}

} // namespace trovik
