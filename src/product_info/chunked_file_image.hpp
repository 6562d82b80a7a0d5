// A SIF file read chunk by chunk as the walk asks for its bytes.
#pragma once

#include "product_info/shared_read_file.hpp"
#include "product_info/sif/chunked_image.hpp"

namespace kiv {

using ChunkedFileImage = sif::ChunkedImage<SharedReadFile>;

}  // namespace kiv
