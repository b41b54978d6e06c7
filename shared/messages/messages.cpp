/*
 * Converts room messages to and from binary frames by handing them to the codec, whose decode
 * errors are passed on.
 */
#include "shared/messages/messages.h"

namespace shared::messages {

std::vector<uint8_t> encode(const MessagePayload& m) { return codec::encode_binary(m); }

size_t encoded_size(const MessagePayload& m) { return codec::encoded_size(m); }

Result<MessagePayload, codec::DecodeError> decode(std::span<const uint8_t> frame) {
  return codec::decode_binary<MessagePayload>(frame);
}

}  // namespace shared::messages
