// Decoded pictures remembered by the bytes of their files. A game loads one file for many
// graphics (a sprite per enemy); each load still reads the file, but a file whose bytes were
// decoded before is copied from the remembered picture instead of being decoded again. Keyed by
// the whole content, so a file changed on disk, in an archive or behind other stream functions
// is never mistaken for the one remembered.
#pragma once

#include <cstddef>
#include <vector>

#include "image/base_image.h"

namespace qr::image {

// Whether loads may use the cache now: not while added decoders (which may keep state of their
// own) are installed, nor while the tracked allocator logs its operations.
bool DecodedPicturesUsable();

// The hash of a file's bytes that the two calls below take: computed once for a load, which
// looks first and remembers after a miss.
size_t PictureFileHash(const std::vector<unsigned char>& fileBytes);

// On a hit fills `image` with its own copy (tracked allocator; the caller frees it) and returns
// true. The key is the file's bytes; hash is PictureFileHash of them.
bool FindDecodedPicture(const std::vector<unsigned char>& fileBytes, size_t hash, BaseImage* image);

// Remembers a copy of `image`, decoded from `fileBytes`, once the same bytes are decoded a second
// time: a picture loaded only once (a title screen, a background) never takes room here, while
// one loaded for many graphics is decoded twice and copied from then on. Pictures of a kind the
// copy cannot hold (compressed or with mip levels) and pictures too large for the cache are not
// kept.
void RememberDecodedPicture(const std::vector<unsigned char>& fileBytes, size_t hash, const BaseImage& image);

// Drops every remembered picture.
void ForgetDecodedPictures();

// The bytes the remembered pictures hold now (their pixels and their files' bytes).
size_t DecodedPictureBytes();

}  // namespace qr::image
