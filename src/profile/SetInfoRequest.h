#pragma once

// The set-user-info request (SNAC family 2, subtype 4): building the one the program sends and taking the
// profile out of the one the messenger client sends.

#include <optional>
#include <string>
#include <string_view>

#include "core/Bytes.h"

namespace kestrelite {

/// The profile of a client's set-user-info frame and the TLVs sent beside it.
struct SetInfoContent {
    Bytes Profile; // the value of the first TLV 2
    Bytes Rest;    // every TLV of other types than 1 and 2, whole and in their order
};

/// The SNAC body 00 02 00 04, flags 0, request id 0, TLV 1 "text/x-aolrtf; charset="us-ascii"" (33 bytes),
/// then TLV 2 holding profile. Throws BinaryError when profile is longer than 65535 bytes.
Bytes BuildSetInfo(std::string_view profile);

/// Reads a whole FLAP frame (6-byte FLAP header, 10-byte SNAC header, TLVs) from the client. Returns nullopt
/// when the frame must go on unchanged: shorter than 18 bytes, a first TLV whose type's low byte is 3, 4 or 5
/// (an away message, its encoding or capabilities alone), a TLV list that does not fill the frame exactly,
/// or no TLV 2 at all.
std::optional<SetInfoContent> ReadSetInfo(std::string_view frame);

/// The profile that a set-user-info request on its way to the server carries (a SNAC body, as BuildSetInfo makes
/// it, with any TLVs after): the value of its first TLV 2. Nullopt when the body is no set-user-info request,
/// carries no TLV 2, or its TLVs do not fill it exactly.
std::optional<std::string> ProfileOfRequest(std::string_view request);

} // namespace kestrelite
