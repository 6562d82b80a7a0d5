#include "batch_walk.hpp"

#include <cerrno>
#include <stdexcept>
#include <string>

#include "messages.hpp"
#include "product_info/sif/little_endian.hpp"
#include "read_buffer.hpp"

namespace kivtool {

namespace {

// A batch is read from the page boundary before it: the copy from the file's
// pages then lands where ReadBuffer says it is fast.
constexpr std::int32_t kPage = 4096;

[[noreturn]] void changed(const ImageInput& image) {
    throw std::runtime_error(image.name() + " changed while kivtool read it");
}

}  // namespace

std::span<const EntryView> batchEntries(const ImageInput& image, const EntryBatch& batch,
                                        std::vector<EntryView>& views) {
    const std::uint8_t* bytes = nullptr;  // of the image from offset `from`
    std::int32_t from = 0;
    if (image.inMemory()) {
        bytes = image.bytes().data();
    } else {
        from = batch.first.offset - batch.first.offset % kPage;
        const std::int32_t wanted = batch.end - from;
        thread_local ReadBuffer buffer;
        if (buffer.size() < static_cast<std::size_t>(wanted)) {
            buffer = ReadBuffer(static_cast<std::size_t>(wanted));
        }
        const std::int32_t got = image.readAt(from, wanted, buffer.data());
        if (got < 0) {
            throw std::runtime_error("cannot read " + image.name() + ": " + systemReason(errno));
        }
        if (got < wanted) {
            changed(image);
        }
        bytes = buffer.data();
    }
    // The entries again from the stored lengths, as the walk found them: a
    // file that no longer holds them there is not read on past its batch.
    views.clear();
    EntryView view = batch.first;
    for (std::int32_t i = 0; i < batch.count; ++i) {
        if (i > 0) {
            if (std::int64_t{view.offset} + view.length + kEntryFieldsSize > batch.end) {
                changed(image);
            }
            view.offset += view.length;
            view.remaining -= view.length;
            ++view.index;
        }
        view.at = bytes + (view.offset - from);
        const auto length = kiv::sif::loadLittle<std::int32_t>(view.at + kiv::sif::kEntryLengthOffset);
        if (i == 0 ? length != batch.first.length : length <= 0) {
            changed(image);
        }
        view.length = length;
        views.push_back(view);
    }
    if (view.offset + kEntryFieldsSize != batch.end) {
        changed(image);
    }
    return views;
}

}  // namespace kivtool
