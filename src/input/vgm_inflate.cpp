// The VGM reader's supply of bytes: inflating a gzip file member after member, keeping the
// looped part as it goes by or an inflate checkpoint near the loop offset, and going back there
// for the next pass. The commands are read in vgm_reader.cpp.
#include <algorithm>
#include <cstring>

#include "formats/bytes.h"
#include "formats/gzip.h"
#include "formats/vgm.h"
#include "input/vgm_inflater.h"
#include "input/vgm_reader.h"

namespace vrc7opl {

VgmReader::Fill VgmReader::produce() {
    if (replaying_) {
        const std::size_t taken =
            std::min(blockCapacity - outLength_, loopBytes_.size() - replayPosition_);
        std::memcpy(out_.get() + outLength_, loopBytes_.data() + replayPosition_, taken);
        replayPosition_ += taken;
        outLength_ += taken;
        return taken > 0 ? Fill::More : Fill::End;
    }
    if (!inflater_) return readRaw();
    z_stream& stream = inflater_->stream;
    for (;;) {
        if (!inflater_->fault.empty()) {
            fault(inflater_->fault, outBase_ + outLength_);
            return Fill::Failed;
        }
        if (inflater_->ended) return Fill::End;
        if (inflater_->memberEnded) {
            const Fill read = nextMember();
            if (read == Fill::Failed || read == Fill::Interrupted) return read;
            continue;
        }
        if (rawPosition_ == rawLength_) {
            if (rawEnded_) {
                fault("the gzip data is cut short: the file ends before its compressed stream",
                      outBase_ + outLength_);
                return Fill::Failed;
            }
            rawPosition_ = rawLength_ = 0;
            const Fill read = readRaw();
            if (read == Fill::End) rawEnded_ = true;
            if (read == Fill::Failed || read == Fill::Interrupted) return read;
            continue;
        }
        const std::size_t room = blockCapacity - outLength_;
        if (wantsCheckpoint(room)) {
            const off_t filePosition = calls_.seek(fd_, 0, SEEK_CUR);
            if (filePosition >= 0)
                inflater_->keepCheckpoint(
                    outBase_ + outLength_,
                    filePosition - static_cast<off_t>(rawLength_ - rawPosition_));
        }
        stream.next_in = raw_.get() + rawPosition_;
        stream.avail_in = static_cast<uInt>(rawLength_ - rawPosition_);
        stream.next_out = out_.get() + outLength_;
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        rawPosition_ = rawLength_ - stream.avail_in;
        const std::size_t produced = room - stream.avail_out;
        outLength_ += produced;
        if (status == Z_STREAM_END) {
            inflater_->memberEnded = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            // The bytes inflated before the fault are handed out first, however the file was
            // cut into blocks.
            const std::uint64_t compressedAt = rawRead_ - (rawLength_ - rawPosition_);
            inflater_->fault = std::string("corrupted gzip data (") +
                               (stream.msg != nullptr ? stream.msg : "inflate failed") +
                               ") at compressed byte " + hex(compressedAt);
        }
        if (produced > 0) return Fill::More;
    }
}

VgmReader::Fill VgmReader::nextMember() {
    // gzip reads several members one after the other as one stream (cat a.gz b.gz); anything
    // else after a member makes a bad file, as a bad CRC does (gzip only warns of it, but the
    // bytes are no part of the VGM, and a file cut or joined wrongly should not pass as one).
    const std::size_t left = rawLength_ - rawPosition_;
    if (left < 2 && !rawEnded_) {
        std::memmove(raw_.get(), raw_.get() + rawPosition_, left);
        rawLength_ = left;
        rawPosition_ = 0;
        const Fill read = readRaw();
        if (read == Fill::End) rawEnded_ = true;
        return read;
    }
    if (startsWithMagic({raw_.get() + rawPosition_, left}, gzipMagic)) {
        inflateReset(&inflater_->stream);
        inflater_->memberEnded = false;
    } else if (left == 0) {
        inflater_->ended = true;
    } else {
        inflater_->fault = "bytes after the gzip data at compressed byte " +
                           hex(rawRead_ - (rawLength_ - rawPosition_));
    }
    return Fill::More;
}

bool VgmReader::wantsCheckpoint(std::size_t room) const {
    const std::uint64_t loopStart = info_.header.loopStart;
    const std::uint64_t next = outBase_ + outLength_;
    return loopReplay_ && seekable_ && loopStart != 0 && !inflater_->atLoop &&
           loopCopy_ != LoopCopy::Ready && next <= loopStart && loopStart < next + room;
}

void VgmReader::keepLoopBytes(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
    if (loopCopy_ != LoopCopy::Filling) return;
    const std::uint64_t end = std::min(at + count, dataEnd());
    if (at > loopKeptEnd_ || end <= loopKeptEnd_) return;
    const std::size_t from = static_cast<std::size_t>(loopKeptEnd_ - at);
    const std::size_t taken = static_cast<std::size_t>(end - loopKeptEnd_);
    if (loopBytes_.size() + taken > loopKeptCapacity + blockCapacity) {
        loopCopy_ = LoopCopy::TooLong;
        std::vector<std::uint8_t>().swap(loopBytes_);
        return;
    }
    loopBytes_.insert(loopBytes_.end(), bytes + from, bytes + from + taken);
    loopKeptEnd_ = end;
}

bool VgmReader::seekTo(std::uint64_t offset) {
    if (!seekable_) return false;
    const std::uint64_t loopStart = info_.header.loopStart;
    outLength_ = outPosition_ = 0;
    outEnded_ = false;
    skipRemaining_ = 0;
    replaying_ = loopCopy_ == LoopCopy::Ready && offset >= loopStart;
    if (replaying_) {
        replayPosition_ = static_cast<std::size_t>(
            std::min<std::uint64_t>(offset - loopStart, loopBytes_.size()));
        outBase_ = offset;
        return true;
    }
    const InflateCheckpoint* checkpoint =
        inflater_ && inflater_->atLoop ? &*inflater_->atLoop : nullptr;
    const bool fromCheckpoint = checkpoint && offset >= checkpoint->offset;
    off_t fileOffset = inflater_ ? 0 : static_cast<off_t>(offset);
    if (fromCheckpoint) fileOffset = checkpoint->fileOffset;
    if (calls_.seek(fd_, fileOffset, SEEK_SET) < 0) return false;
    if (!inflater_) {
        outBase_ = offset;
        return true;
    }
    rawLength_ = rawPosition_ = 0;
    rawEnded_ = false;
    if (fromCheckpoint) {
        outBase_ = checkpoint->offset;
        if (!inflater_->backToCheckpoint()) return false;
    } else {
        // Without a checkpoint a gzip stream can only be read again from its start.
        inflater_->reset();
        outBase_ = 0;
    }
    skipRemaining_ = offset - outBase_;
    return true;
}

std::optional<Failure> VgmReader::startInflating(std::vector<std::uint8_t> firstBytes) {
    // The first two bytes tell a gzip file; the raw block holds them until then.
    inflater_ = std::make_unique<Inflater>();
    rawLength_ = std::min(firstBytes.size(), blockCapacity);
    std::copy_n(firstBytes.begin(), rawLength_, raw_.get());
    rawRead_ = rawLength_;
    while (rawLength_ < 2) {
        const Fill read = readRaw();
        if (read == Fill::End) break;
        if (read != Fill::More) return openFailed(read);
    }
    if (startsWithMagic({raw_.get(), rawLength_}, gzipMagic)) {
        if (!inflater_->ready) {
            fault("not enough memory to inflate the file", 0);
            return failure_;
        }
        return std::nullopt;
    }
    inflater_.reset();
    std::memcpy(out_.get(), raw_.get(), rawLength_);
    outLength_ = rawLength_;
    rawLength_ = 0;
    return std::nullopt;
}

std::optional<NextEventResult> VgmReader::checkTrailer() {
    if (!inflater_ || replaying_ || trailerChecked_) return std::nullopt;
    for (;;) {
        outPosition_ = outLength_;
        const Fill filled = fill();
        if (filled == Fill::End) break;
        if (auto stop = settle(filled)) return stop;
    }
    trailerChecked_ = true;
    return std::nullopt;
}

}  // namespace vrc7opl
