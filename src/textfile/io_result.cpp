/*
 * Defines each thread's pending I/O result, zero until a failure is stored, and the block of
 * spaces put_spaces copies its padding from.
 */
#include "textfile/textfile.h"

namespace heron::textfile {

thread_local constinit std::uint32_t io_result = 0;

const char space_block[space_block_size] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
};

}  // namespace heron::textfile
