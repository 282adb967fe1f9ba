// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "Sha256.h"
#include "WriteBehind.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovik {

// The bytes of one part on their way, in order: written to its output (when it has one) and
// hashed (when asked). With behind set the writing (to a temporary) and the hashing each run on a
// thread of their own, so that reading the next pieces, writing this one and hashing it overlap;
// the bytes of a piece put() must then stay as they are until the next put() or finish().
class PartSink {
public:
    // package names the file whose bytes pass, for the failure of a hash.
    PartSink(OutputTarget* output, bool hash, bool behind, std::string package);
    PartSink(const PartSink&) = delete;
    PartSink& operator=(const PartSink&) = delete;

    bool put(const unsigned char* bytes, std::size_t length, Error& error);
    // Reads up to length bytes from the package's position and puts them, through buffers of its
    // own. Returns the count (fewer only where the package ends), or -1 on failure.
    std::int64_t copyFrom(PackageFile& package, std::size_t length, Error& error);
    // Waits for what is on its way; then digest() holds the part's SHA-256 when one was asked for.
    bool finish(Error& error);
    // True once nothing is on its way any more (a put would not wait), waiting up to about
    // timeout for that.
    bool idleWithin(std::chrono::milliseconds timeout)
    {
        return (!writer_ || writer_->idleWithin(timeout)) && (!hasher_ || hasher_->idleWithin(timeout));
    }
    const std::optional<Sha256Digest>& digest() const { return digest_; }

private:
    bool hashPiece(const unsigned char* bytes, std::size_t length, Error& error);
    // Hands a piece to the threads once fewer than ahead pieces are on their way.
    bool putPiece(const unsigned char* bytes, std::size_t length, std::size_t ahead, Error& error);

    OutputTarget* output_;
    std::unique_ptr<Sha256> hash_;
    std::string package_;
    // Before the threads, so that they go first: a sink that goes without finish() (a stopped run)
    // waits for the pieces on their way, which are read from these.
    std::vector<std::vector<unsigned char>> buffers_;
    std::optional<WriteBehind> writer_;
    std::optional<WriteBehind> hasher_;
    std::size_t turn_ = 0;
    bool outsideQueued_ = false; // the piece put last came from put(), its bytes not ours
    std::optional<Sha256Digest> digest_;
};

} // namespace trovik
