// SPDX-License-Identifier: GPL-3.0-or-later
#include "PartSink.h"

#include <algorithm>
#include <utility>

namespace trovik {

namespace {

// Bytes read at a time by copyFrom, a search window's worth, into this many buffers in turn. With
// two, reading, writing and hashing went in step, each piece waiting for the slowest of the three;
// with more, a hash or a write that is held up a moment (a write-back on a disk, a thread that
// waits for a core) catches up later, and the run takes about as long as the slowest of them.
constexpr std::size_t kPieceLength = std::size_t(1) << 20;
constexpr std::size_t kPieces = 8;

} // namespace

PartSink::PartSink(OutputTarget* output, bool hash, bool behind, std::string package)
    : output_(output), hash_(hash ? std::make_unique<Sha256>() : nullptr), package_(std::move(package)),
      buffers_(kPieces)
{
    // Only a temporary is written on the second thread: a write to a device or a pipe may wait
    // for as long as its reader pleases, and a stop must still reach it on the caller's thread.
    if (behind && output_ != nullptr && output_->writesAside())
        writer_.emplace(*output_);
    if (behind && hash_)
        hasher_.emplace([this](const unsigned char* bytes, std::size_t length, Error& error) {
            return hashPiece(bytes, length, error);
        });
}

bool PartSink::hashPiece(const unsigned char* bytes, std::size_t length, Error& error)
{
    if (hash_->update(bytes, length))
        return true;
    error = Error{Operation::Read, package_, kErrorHashFailed};
    return false;
}

bool PartSink::put(const unsigned char* bytes, std::size_t length, Error& error)
{
    outsideQueued_ = true;
    return putPiece(bytes, length, 1, error);
}

bool PartSink::putPiece(const unsigned char* bytes, std::size_t length, std::size_t ahead, Error& error)
{
    if (hash_ && !(hasher_ ? hasher_->write(bytes, length, error, ahead) : hashPiece(bytes, length, error)))
        return false;
    if (output_ == nullptr)
        return true;
    return writer_ ? writer_->write(bytes, length, error, ahead) : output_->writeAll(bytes, length, error);
}

std::int64_t PartSink::copyFrom(PackageFile& package, std::size_t length, Error& error)
{
    std::size_t done = 0;
    while (done < length) {
        // The buffers take turns: the threads may still work on the ones put last.
        std::vector<unsigned char>& buffer = buffers_[turn_];
        if (buffer.empty())
            buffer.resize(kPieceLength);
        const std::size_t want = std::min(buffer.size(), length - done);
        const std::int64_t got = package.read(buffer.data(), want, error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        // Bytes put from outside must be done with before the next put returns.
        const std::size_t ahead = std::exchange(outsideQueued_, false) ? 1 : buffers_.size() - 1;
        if (!putPiece(buffer.data(), static_cast<std::size_t>(got), ahead, error))
            return -1;
        turn_ = (turn_ + 1) % buffers_.size();
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool PartSink::finish(Error& error)
{
    if (digest_)
        return true;
    Error hashFailure;
    const bool hashed = !hasher_ || hasher_->finish(hashFailure);
    const bool written = !writer_ || writer_->finish(error);
    if (written && !hashed)
        error = hashFailure;
    if (!written || !hashed)
        return false;
    if (hash_) {
        Sha256Digest digest{};
        if (!hash_->finish(digest)) {
            error = Error{Operation::Read, package_, kErrorHashFailed};
            return false;
        }
        digest_ = digest;
    }
    return true;
}

} // namespace trovik
