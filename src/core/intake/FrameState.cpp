/*
 * Builds the hex line of the current frame, its bytes from position 2 onward, out of the reader's
 * frame buffer.
 */
#include "intake/FrameState.h"

#include <algorithm>

#include "base/Text.h"

namespace corvane {

std::string FrameState::HexLine() const
{
    std::string out;
    // A one-byte frame has only its type byte, so its hex line stays empty.
    if (FrameLength > 1) {
        // The count is capped at the buffer's 512 positions: FrameLength 700 gives 512, so
        // subspan(2, 511) covers positions 2 to 512; FrameLength 5 gives subspan(2, 4), positions
        // 2 to 5.
        const auto inBuffer = static_cast<std::size_t>(std::min<std::int64_t>(FrameLength, kFrameBufferSize));
        appendHex(out, std::span(FrameBuffer).subspan(2, inBuffer - 1));
        appendHex(out, Overflow);
    }
    return out;
}

}  // namespace corvane
